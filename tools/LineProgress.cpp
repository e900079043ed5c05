// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/LineProgress.h"

// Forwards an operation's labels, ranges and values to a single terminal line, which exists from
// start() until finish(); calls outside that span draw nothing. A second start() before finish()
// reuses the line.
void LineProgress::start(const std::string& title, const std::string& label, std::int64_t minimum,
                         std::int64_t maximum, int) {
    // An empty title leaves the earlier one in place, even across finish().
    if (!title.empty())
        title_ = title;
    // The steps of one operation go on in the same line.
    if (line_) {
        line_->setLabel(shown(label));
        setRange(minimum, maximum);
        line_->setValue(minimum);
        return;
    }
    line_.emplace(shown(label), maximum);
}

std::string LineProgress::shown(const std::string& label) const {
    return showTitle_ && !title_.empty() ? title_ + ": " + label : label;
}

void LineProgress::setRange(std::int64_t, std::int64_t maximum) {
    if (line_)
        line_->setRange(maximum);
}

void LineProgress::setValue(std::int64_t value) {
    if (line_)
        line_->setValue(value);
}

void LineProgress::setLabel(const std::string& text) {
    if (line_)
        line_->setLabel(shown(text));
}
