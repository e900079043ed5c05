// SPDX-License-Identifier: GPL-3.0-or-later
#include "broker/BrokerOutput.h"

#include "broker/BrokerSystem.h"

#include <string>

namespace BrokerOutput {
namespace {

// Collects a line and hands it over whole at its end (or on flush).
class LineBuffer : public std::streambuf {
  public:
    // Gives out and log a stream each, whose buffer gathers text in a string and passes it to
    // descriptor 1 or 2 at a newline or a flush.
    explicit LineBuffer(int stream) : stream_(stream) {}

  protected:
    int overflow(int c) override {
        // End-of-file is no character to store; any result other than eof means success.
        if (c == traits_type::eof())
            return traits_type::not_eof(c);
        line_.push_back(static_cast<char>(c));
        if (c == '\n')
            handOver();
        return c;
    }
    std::streamsize xsputn(const char* data, std::streamsize size) override {
        line_.append(data, static_cast<std::size_t>(size));
        if (line_.find('\n') != std::string::npos)
            handOver();
        return size;
    }
    int sync() override {
        handOver();
        return 0;
    }

  private:
    void handOver() {
        // std::endl flushes just after its newline has handed the line over, so an empty line is
        // common here.
        if (!line_.empty())
            BrokerSystem::writeWithoutBlocking(stream_, line_.data(), line_.size());
        line_.clear();
    }

    int stream_;
    std::string line_;
};

} // namespace

std::ostream& out() {
    // Made on first use, and before the stream that points to it, so it is also destroyed after
    // it.
    static LineBuffer buffer(1);
    static std::ostream stream(&buffer);
    return stream;
}

std::ostream& log() {
    static LineBuffer buffer(2);
    static std::ostream stream(&buffer);
    return stream;
}

} // namespace BrokerOutput
