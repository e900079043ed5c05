#include "TerminalTransferReporter.h"

#include "CardTool.h"
#include "LoadProgress.h"
#include "ModelPopup.h"

#include <iostream>

void TerminalTransferReporter::openProgress(const std::string& title, const std::string& label,
                                            std::int64_t, std::int64_t maximum, int) {
    title_ = title;
    line_.emplace(title_ + ": " + label, maximum);
}

void TerminalTransferReporter::setRange(std::int64_t, std::int64_t maximum) {
    if (line_)
        line_->setRange(maximum);
}

void TerminalTransferReporter::setValue(std::int64_t value) {
    if (line_)
        line_->setValue(value);
}

void TerminalTransferReporter::setLabel(const std::string& text) {
    if (line_)
        line_->setLabel(title_ + ": " + text);
}

void TerminalTransferReporter::closeProgress() {
    line_.reset();
}

void TerminalTransferReporter::popup(const std::string& title, const std::string& text) {
    ++popups;
    std::cerr << "cuebench-card: " << title << ": " << text << std::endl;
}

namespace {

class TerminalLoading : public LoadProgress {
  public:
    void start(const std::string&, const std::string& label, int, int maximum) override {
        line_.emplace(label, maximum);
    }
    void setValue(int value) override {
        if (line_)
            line_->setValue(value);
    }
    void finish() override { line_.reset(); }

  private:
    std::optional<TerminalProgress> line_;
};

} // namespace

ToolLooper::ToolLooper(const std::string& path) {
    auto card = openValidatedCard(path);
    ModelPopup::setSink([this](const std::string& title, const std::string& text) {
        ++modelWarnings;
        std::cerr << "cuebench-card: " << title << ": " << text << std::endl;
    });
    TerminalLoading loading;
    try {
        looper_ = std::make_unique<LooperHW>("Quorvale Looper", std::move(card), &loading);
    } catch (...) {
        ModelPopup::setSink({});
        throw;
    }
}

ToolLooper::~ToolLooper() {
    ModelPopup::setSink({});
}

Preset& ToolLooper::preset(int number) {
    const int count = static_cast<int>(looper_->Presets.size());
    if (number < 1 || number >= count)
        throw CardToolError("There is no preset " + std::to_string(number) +
                            " on this card: presets run from 1 to " + std::to_string(count - 1));
    return *looper_->Presets[static_cast<std::size_t>(number)];
}
