// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/TransferReporter.h"
#include "tools/TerminalProgress.h"

#include <optional>
#include <string>
#include <vector>

// An audio transfer on the terminal: the progress dialog as a progress line on standard error.
// The popups ("TITLE: TEXT") say why a transfer failed: the command takes them into the one line
// that tells what was left undone; any it did not take are printed when the transfer ends.
class TerminalTransferReporter : public TransferReporter {
  public:
    ~TerminalTransferReporter() override;
    void openProgress(const std::string& title, const std::string& label, std::int64_t minimum,
                      std::int64_t maximum, int steps) override;
    void setRange(std::int64_t minimum, std::int64_t maximum) override;
    void setValue(std::int64_t value) override;
    void setLabel(const std::string& text) override;
    void nextTask() override {}
    void closeProgress() override;
    void popup(const std::string& title, const std::string& text) override;

    // The popups said so far, each a sentence, followed by `outcome`: one line.
    std::string withPopups(const std::string& outcome);

  private:
    std::vector<std::string> popups_;
    std::optional<TerminalProgress> line_;
    std::string title_;
};
