// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backup/CardBackup.h"

#include <QString>
#include <memory>

class DialogProgress;

// The steps of a pedal backup, restore, snapshot or undo (reading, writing, comparing) shown in
// one editor progress dialog over the main window, which stays up from step to step.
class DialogBackupProgress : public BackupProgress {
  public:
    // Steps of fewer sectors than `shownFrom` show no dialog (a snapshot of one header).
    explicit DialogBackupProgress(const QString& title, std::uint64_t shownFrom = 0);
    ~DialogBackupProgress() override;
    DialogBackupProgress(const DialogBackupProgress&) = delete;
    DialogBackupProgress& operator=(const DialogBackupProgress&) = delete;

    void start(const std::string& label, std::uint64_t total) override;
    void advance(std::uint64_t done) override;
    // The steps of one operation share the dialog: a step's end leaves it up.
    void finish() override {}
    // Takes the dialog off the screen (also when the object goes).
    void close();

  private:
    std::unique_ptr<DialogProgress> dialog_;
};
