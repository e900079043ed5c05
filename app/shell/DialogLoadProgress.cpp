// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/DialogLoadProgress.h"

#include "app/shell/LProgressBar.h"

// Wraps one progress dialog from start to finish; constructor and destructor are defined here
// because the header only forward-declares LProgressDialog, which unique_ptr must see complete to
// delete.
DialogLoadProgress::DialogLoadProgress() = default;

DialogLoadProgress::~DialogLoadProgress() {
    finish();
}

void DialogLoadProgress::start(const std::string& title, const std::string& label, int minimum,
                               int maximum) {
    dialog_ = std::make_unique<LProgressDialog>(QString::fromStdString(label), minimum, maximum, 1);
    dialog_->setWindowTitle(QString::fromStdString(title));
    dialog_->showPainted();
}

// Values that arrive before start or after finish are ignored.
void DialogLoadProgress::setValue(int value) {
    if (dialog_)
        dialog_->setValue(value);
}

// The destructor calls this as well, so a load that ends by an exception still takes its dialog
// down.
void DialogLoadProgress::finish() {
    if (!dialog_)
        return;
    dialog_->hide();
    dialog_.reset();
    // Gone from the screen before whatever comes next.
    LProgressBar::processEvents();
}
