// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/DialogBackupProgress.h"

#include "app/shell/DialogProgress.h"
#include "app/shell/LController.h"

// Passes the steps of a backup on to one DialogProgress, with the unsigned counts cast to its
// signed 64-bit values. The dialog stays between steps until close() or destruction.
DialogBackupProgress::DialogBackupProgress(const QString& title, std::uint64_t shownFrom)
    : dialog_(std::make_unique<DialogProgress>(controller.mainWindow, title,
                                               static_cast<std::int64_t>(shownFrom))) {}

DialogBackupProgress::~DialogBackupProgress() = default;

void DialogBackupProgress::start(const std::string& label, std::uint64_t total) {
    // The empty title keeps the one given to the constructor.
    dialog_->start({}, label, 0, static_cast<std::int64_t>(total));
}

void DialogBackupProgress::advance(std::uint64_t done) {
    dialog_->setValue(static_cast<std::int64_t>(done));
}

void DialogBackupProgress::close() {
    dialog_->finish();
}
