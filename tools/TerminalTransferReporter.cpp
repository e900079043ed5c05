// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/TerminalTransferReporter.h"

#include <algorithm>
#include <cctype>
#include <iostream>

// Forwards a transfer's progress calls to one terminal line and gathers its popups as text.
// Opening replaces a line still in place, and updates that arrive while none is open are ignored.
// The title is kept because later labels are shown behind it.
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

TerminalTransferReporter::~TerminalTransferReporter() {
    for (const std::string& said : popups_)
        std::cerr << "cuebench-card: " << said << std::endl;
}

// A converter's message may run over several lines: the popup stays on one.
void TerminalTransferReporter::popup(const std::string& title, const std::string& text) {
    std::string said = title + ": " + text;
    // Trailing newlines go before the replacement below, which would otherwise leave spaces at the
    // end.
    while (!said.empty() && std::isspace(static_cast<unsigned char>(said.back())))
        said.pop_back();
    std::replace(said.begin(), said.end(), '\n', ' ');
    popups_.push_back(said);
}

std::string TerminalTransferReporter::withPopups(const std::string& outcome) {
    std::string line;
    // "Import: no space" gets a full stop and a space; a text already ending in a full stop gets
    // just the space.
    for (const std::string& said : popups_)
        line += said + (said.ends_with('.') ? " " : ". ");
    // Keeps the destructor from printing the same popups again.
    popups_.clear();
    return line + outcome;
}
