#pragma once

#include "CardBackup.h"
#include "TerminalProgress.h"

#include <optional>

// The steps of a backup or restore as a progress line on the terminal.
class TerminalBackupProgress : public BackupProgress {
  public:
    void start(const std::string& label, std::uint64_t total) override {
        line_.emplace(label, static_cast<std::int64_t>(total));
    }
    void advance(std::uint64_t done) override {
        if (line_)
            line_->setValue(static_cast<std::int64_t>(done));
    }
    void finish() override { line_.reset(); }

  private:
    std::optional<TerminalProgress> line_;
};
