// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/system/UserMessages.h"

#include <string>
#include <vector>

// The command-line tool's messages, on standard error: each warning as one line
// ("cuebench-card: TITLE: TEXT"), printed at once, or kept so that the command can fold the
// reasons into the one line that says what was left undone (any it did not take are printed
// when the messages go). Questions are asked on the terminal; without one the answer is no.
class TerminalMessages : public UserMessages {
  public:
    enum class Warnings { AtOnce, Kept };
    explicit TerminalMessages(Warnings warnings = Warnings::AtOnce)
        : keep_(warnings == Warnings::Kept) {}
    ~TerminalMessages() override;
    TerminalMessages(const TerminalMessages&) = delete;
    TerminalMessages& operator=(const TerminalMessages&) = delete;

    void warning(const std::string& title, const std::string& text,
                 const std::string& output = {}) override;
    bool ask(const std::string& title, const std::string& text, const std::string& yes,
             const std::string& no) override;
    void notice(const std::string& title, const std::string& text) override;

    // How many warnings were given.
    const int& warnings() const { return warnings_; }
    // The kept warnings, each a sentence, followed by `outcome`: one line.
    std::string withWarnings(const std::string& outcome);

  private:
    bool keep_;
    int warnings_ = 0;
    std::vector<std::string> kept_;
};
