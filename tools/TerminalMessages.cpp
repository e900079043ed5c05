// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/TerminalMessages.h"

#include "model/OutsideText.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <unistd.h>

namespace {

constexpr const char* PROGRAM = "cuebench-card: ";

// A converter's message may run over several lines: a warning stays on one.
std::string oneLine(const std::string& title, const std::string& text) {
    std::string said = title + ": " + text;
    while (!said.empty() && std::isspace(static_cast<unsigned char>(said.back())))
        said.pop_back();
    std::replace(said.begin(), said.end(), '\n', ' ');
    return said;
}

} // namespace

TerminalMessages::~TerminalMessages() {
    for (const std::string& said : kept_)
        std::cerr << PROGRAM << said << std::endl;
}

void TerminalMessages::warning(const std::string& title, const std::string& text,
                               const std::string& output) {
    ++warnings_;
    const std::string said = escapedLines(withOutput(text, output));
    if (keep_)
        kept_.push_back(oneLine(escapedText(title), said));
    else
        std::cerr << PROGRAM << escapedText(title) << ": " << said << std::endl;
}

bool TerminalMessages::ask(const std::string& title, const std::string& text,
                           const std::string& yes, const std::string& no) {
    if (::isatty(STDIN_FILENO) != 1)
        return false;
    std::cerr << escapedText(title) << ": " << escapedLines(text) << " Type yes for " << yes
              << ", anything else for " << no << ": " << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    return answer == "yes" || answer == "y";
}

void TerminalMessages::notice(const std::string& title, const std::string& text) {
    std::cerr << PROGRAM << escapedText(title) << ": " << escapedLines(text) << std::endl;
}

std::string TerminalMessages::withWarnings(const std::string& outcome) {
    std::string line;
    for (const std::string& said : kept_)
        line += said + (said.ends_with('.') ? " " : ". ");
    kept_.clear();
    return line + outcome;
}
