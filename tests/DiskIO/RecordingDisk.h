// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/DiskIO/WrappedDisk.h"

#include <memory>
#include <string>
#include <vector>

// Passes every call to a real disk and keeps a log of the sector I/O: "read 131072 1",
// "write 131200 512", "flush".
class RecordingDisk : public WrappedDisk {
  public:
    // The disk is owned, but the log belongs to the caller and must outlive this object.
    explicit RecordingDisk(std::unique_ptr<DiskObject> inner, std::vector<std::string>* log)
        : WrappedDisk(std::move(inner)), log_(log) {}

    Bytes readData(std::uint64_t first, std::uint64_t count) override {
        // Logged before the call is passed on, so an operation that throws still leaves its line.
        log_->push_back("read " + std::to_string(first) + " " + std::to_string(count));
        return WrappedDisk::readData(first, count);
    }
    void writeData(std::uint64_t first, ByteView data) override {
        // The last number is the length in bytes, whereas a read logs a count of sectors.
        log_->push_back("write " + std::to_string(first) + " " + std::to_string(data.size()));
        WrappedDisk::writeData(first, data);
    }
    void flush() override {
        log_->push_back("flush");
        WrappedDisk::flush();
    }
    // Gives the inner disk's own text, without the wrapper's kind around it.
    std::string toString() const override { return inner().toString(); }
    std::string kind() const override { return "RecordingDisk"; }

  private:
    std::vector<std::string>* log_;
};
