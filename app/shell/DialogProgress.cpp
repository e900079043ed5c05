// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/DialogProgress.h"

#include "app/shell/LProgressBar.h"

#include <algorithm>
#include <climits>

namespace {

// Byte counts of large files do not fit a progress bar's int: coarser units.
std::int64_t divisorFor(std::int64_t minimum, std::int64_t maximum) {
    const std::int64_t most = std::max(std::abs(minimum), std::abs(maximum));
    // One more than the quotient keeps the scaled value within an int: 5,000,000,000 / INT_MAX is
    // 2, so the divisor is 3 and the bar ends at 1,666,666,666. Dividing by 2 would still
    // overflow.
    return most > INT_MAX ? most / INT_MAX + 1 : 1;
}

constexpr int DRAWN_STEPS = 1000;

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

DialogProgress::DialogProgress(QWidget* parent, QString title, std::int64_t shownFrom)
    : parent_(parent), title_(std::move(title)), shownFrom_(shownFrom) {}

DialogProgress::~DialogProgress() {
    heldTasks_ = 0;
    close();
}

void DialogProgress::start(const std::string& title, const std::string& label, std::int64_t minimum,
                           std::int64_t maximum, int steps) {
    if (!title.empty())
        title_ = text(title);
    if (dialog_) {
        // The operation goes on in the same dialog.
        dialog_->setWindowTitle(title_);
        setLabel(label);
        setRange(minimum, maximum);
        // Comes after setRange, which has set the divisor for the new range and cleared drawn_, so
        // this first value is not skipped.
        draw(static_cast<int>(minimum / divisor_));
        return;
    }
    // Without a dialog the later setValue, setLabel and nextTask calls do nothing. The test is
    // made only when none is open: a short step that follows a long one still shows in the open
    // dialog.
    if (maximum - minimum < shownFrom_)
        return;
    // Sets divisor_, which the constructor arguments below need. A count given to hold() takes
    // precedence over steps.
    scale(minimum, maximum);
    dialog_ = std::make_unique<LProgressDialog>(
        text(label), static_cast<int>(minimum / divisor_), static_cast<int>(maximum / divisor_),
        heldTasks_ > 0 ? heldTasks_ : steps, parent_.data());
    dialog_->setWindowTitle(title_);
    dialog_->showPainted();
}

void DialogProgress::setRange(std::int64_t minimum, std::int64_t maximum) {
    if (!dialog_)
        return;
    scale(minimum, maximum);
    dialog_->setRange(static_cast<int>(minimum / divisor_), static_cast<int>(maximum / divisor_));
}

// Keeps the range in bar units for draw(). The -1 matches no step, so the next value is drawn even
// if the old range had reached the same step.
void DialogProgress::scale(std::int64_t minimum, std::int64_t maximum) {
    divisor_ = divisorFor(minimum, maximum);
    minimum_ = static_cast<int>(minimum / divisor_);
    units_ = static_cast<int>(maximum / divisor_) - minimum_;
    drawn_ = -1;
}

void DialogProgress::setValue(std::int64_t value) {
    if (!dialog_)
        return;
    // A value beyond the bar's range (a write's closing byte count) leaves it as it is.
    const std::int64_t scaled = value / divisor_;
    // Limited before the cast, which would otherwise turn a value too large for an int into an
    // unrelated number.
    draw(scaled > INT_MAX ? INT_MAX : scaled < INT_MIN ? INT_MIN : static_cast<int>(scaled));
}

// Passes on at most one value for each thousandth of a long range in a row. With 1,000,000 units
// from 0, the values 0 to 999 are step 0 and only the first is drawn; 1000 is step 1. Ranges of up
// to DRAWN_STEPS units draw every value. The product is formed in 64 bits because units_ *
// DRAWN_STEPS can exceed an int.
void DialogProgress::draw(int value) {
    if (units_ > DRAWN_STEPS) {
        const int step =
            static_cast<int>(std::clamp<std::int64_t>(std::int64_t{value} - minimum_, 0, units_) *
                             DRAWN_STEPS / units_);
        if (step == drawn_)
            return;
        drawn_ = step;
    }
    dialog_->setValue(value);
}

void DialogProgress::setLabel(const std::string& label) {
    if (dialog_)
        dialog_->setLabel(text(label));
}

void DialogProgress::nextTask() {
    if (dialog_)
        dialog_->nextTask();
    // The new task may begin at the step drawn last, and its first value must still reach the
    // dialog.
    drawn_ = -1;
}

// While held, the end of one task leaves the dialog up for the next start(); release() or
// destruction then closes it.
void DialogProgress::finish() {
    if (heldTasks_ == 0)
        close();
}

void DialogProgress::close() {
    if (!dialog_)
        return;
    dialog_->hide();
    dialog_.reset();
    // Gone from the screen before a popup or the next step.
    LProgressBar::processEvents();
}

void DialogProgress::repaint() {
    if (parent_)
        parent_->repaint();
    if (dialog_)
        dialog_->repaint();
}

void DialogProgress::hold(int tasks) {
    // At least 1, because 0 stands for "not held" in finish() and start().
    heldTasks_ = std::max(tasks, 1);
}

void DialogProgress::release() {
    heldTasks_ = 0;
    close();
}
