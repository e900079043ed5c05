// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backup/CardBackup.h"
#include "tools/TerminalProgress.h"

#include <algorithm>
#include <optional>

// The steps of a backup or restore as a progress line on the terminal.
class TerminalBackupProgress : public BackupProgress {
  public:
    void start(const std::string& label, std::uint64_t total) override {
        line_.emplace(label, static_cast<std::int64_t>(total));
        total_ = total;
        shown_ = -1;
    }
    // Redrawn only when the percentage moves: a backup makes thousands of small steps.
    void advance(std::uint64_t done) override {
        const int percent =
            total_ > 0 ? static_cast<int>(100 * std::min(done, total_) / total_) : 0;
        if (line_ && percent != shown_) {
            line_->setValue(static_cast<std::int64_t>(done));
            shown_ = percent;
        }
    }
    void finish() override { line_.reset(); }

  private:
    std::optional<TerminalProgress> line_;
    std::uint64_t total_ = 0;
    int shown_ = -1;
};
