#include "tools/TerminalTransferReporter.h"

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
    std::cerr << "cuebench-card: " << title << ": " << text << std::endl;
}
