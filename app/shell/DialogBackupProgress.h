// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backup/CardBackup.h"

#include <QString>
#include <memory>

class LProgressDialog;

// The steps of a pedal backup or restore (reading, writing, comparing) in one progress dialog
// over the main window, its bar in tenths of a percent of the step's sectors.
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
    QString title_;
    std::uint64_t shownFrom_;
    std::unique_ptr<LProgressDialog> dialog_;
    std::uint64_t total_ = 0;
    int shown_ = -1;
};
