// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backup/CardBackup.h"
#include "tools/LineProgress.h"

// The steps of a backup, restore, snapshot or undo as the tool's progress line.
class TerminalBackupProgress : public BackupProgress {
  public:
    void start(const std::string& label, std::uint64_t total) override {
        line_.start({}, label, 0, static_cast<std::int64_t>(total));
    }
    void advance(std::uint64_t done) override { line_.setValue(static_cast<std::int64_t>(done)); }
    void finish() override { line_.finish(); }

  private:
    LineProgress line_;
};
