// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/DialogBackupProgress.h"

#include "app/shell/LController.h"
#include "app/shell/LProgressBar.h"

#include <algorithm>

namespace {

// Shows the steps of one backup operation in a single dialog: start creates or relabels it,
// advance moves the bar, and close or the destructor removes it.
constexpr int STEPS = 1000;

} // namespace

DialogBackupProgress::DialogBackupProgress(const QString& title, std::uint64_t shownFrom)
    : title_(title), shownFrom_(shownFrom) {}

DialogBackupProgress::~DialogBackupProgress() {
    close();
}

void DialogBackupProgress::start(const std::string& label, std::uint64_t total) {
    total_ = total;
    // No bar value is -1, so the first advance of a step sets the bar.
    shown_ = -1;
    const QString text = QString::fromStdString(label);
    if (dialog_) {
        dialog_->setLabel(text);
        dialog_->setValue(0);
        return;
    }
    // The threshold only decides whether a dialog appears; one already up is reused above for a
    // short step too.
    if (total < shownFrom_)
        return;
    dialog_ = std::make_unique<LProgressDialog>(text, 0, STEPS, 1, controller.mainWindow);
    dialog_->setWindowTitle(title_);
    dialog_->showPainted();
}

// Redrawn only when the bar moves: a backup reports every megabyte.
void DialogBackupProgress::advance(std::uint64_t done) {
    if (!dialog_)
        return;
    // 500 of 2000 sectors give 250 of 1000; min holds an excess at 1000, and a total of 0 shows a
    // full bar.
    const int value =
        total_ > 0 ? static_cast<int>(std::min(done, total_) * STEPS / total_) : STEPS;
    if (value != shown_) {
        shown_ = value;
        dialog_->setValue(value);
    }
}

void DialogBackupProgress::close() {
    if (!dialog_)
        return;
    dialog_->hide();
    dialog_.reset();
    // Gone from the screen before a popup or a question.
    LProgressBar::processEvents();
}
