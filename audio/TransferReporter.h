// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/system/Progress.h"
#include "DiskIO/system/UserMessages.h"

class LoopWriteWatcher;

// What an audio transfer tells the user: its progress (one progress at a time) and, when it
// fails, warnings. It is itself the transfer's progress, passing every call on, so that what
// a transfer hands on (a load's snapshot) shows in the transfer's own progress.
class TransferReporter : public Progress {
  public:
    TransferReporter(Progress& progress, UserMessages& messages)
        : messages(messages), progress_(progress) {}

    void start(const std::string& title, const std::string& label, std::int64_t minimum,
               std::int64_t maximum, int steps = 1) override {
        progress_.start(title, label, minimum, maximum, steps);
    }
    void setRange(std::int64_t minimum, std::int64_t maximum) override {
        progress_.setRange(minimum, maximum);
    }
    void setValue(std::int64_t value) override { progress_.setValue(value); }
    void setLabel(const std::string& text) override { progress_.setLabel(text); }
    void nextTask() override { progress_.nextTask(); }
    void finish() override { progress_.finish(); }
    void repaint() override { progress_.repaint(); }

    UserMessages& messages;
    // Who follows the words an import writes into a loop (the editor's overviews); none when
    // nobody does. The caller keeps it alive during the transfer.
    LoopWriteWatcher* watcher = nullptr;

  private:
    Progress& progress_;
};
