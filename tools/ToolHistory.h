// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "history/History.h"

#include <CLI/CLI.hpp>
#include <memory>

class LooperDisk;

// The card's history as the writing commands keep it: a snapshot before each change, unless
// the command was given --no-history.
class ToolHistory {
  public:
    ToolHistory(LooperDisk& card, bool off);
    ~ToolHistory();
    // CardToolError when no snapshot can be kept: then the command must not write. A large
    // snapshot shows its progress on the terminal.
    PendingStep begin(const Change& change);
    // The history, or none with --no-history.
    CardHistory* get() { return history_.get(); }

  private:
    std::unique_ptr<CardHistory> history_;
};

// The error of a command that kept no snapshot and so changed nothing.
class CardToolError;
CardToolError snapshotRefused(const std::string& why);

// The --no-history flag of a writing command.
void addNoHistoryFlag(CLI::App* cmd, bool& off);

// The history of the card, for the commands that read and undo it.
std::unique_ptr<CardHistory> openCardHistory(LooperDisk& card);

// The program that writes the snapshots, as backups name it.
const char* toolName();
