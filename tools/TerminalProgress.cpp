// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/TerminalProgress.h"

#include "model/OutsideText.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#if !defined(_WIN32)
#include <sys/ioctl.h>
#endif

namespace {

// Draws a progress line on standard error. The setters store the new state and call changed(),
// which ignores it when there is no terminal, marks it pending if the last drawing was under 100
// ms ago, and otherwise draws. draw() computes the share and has line() fit the text to the
// current width. finish() draws a pending state, so the last update is not lost to the time limit.
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(100);
constexpr int WIDEST_BAR = 30;
constexpr int NARROWEST_BAR = 10;
// What a terminal that does not say its size is taken to have.
constexpr int DEFAULT_COLUMNS = 80;

int terminalColumns() {
#if !defined(_WIN32)
    // Asks about standard error, where the bar goes, so the width is right even when standard
    // output is redirected.
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#endif
    return DEFAULT_COLUMNS;
}

bool progressShown = true;

} // namespace

void TerminalProgress::setShown(bool shown) {
    progressShown = shown;
}

TerminalProgress::TerminalProgress(std::string label, std::int64_t maximum)
    : label_(escapedText(label)), maximum_(maximum),
      active_(progressShown && ::isatty(STDERR_FILENO) == 1) {}

TerminalProgress::~TerminalProgress() {
    finish();
}

void TerminalProgress::setLabel(std::string label) {
    label_ = escapedText(label);
    changed();
}

void TerminalProgress::setRange(std::int64_t maximum) {
    maximum_ = maximum;
    changed();
}

void TerminalProgress::setValue(std::int64_t value) {
    value_ = value;
    changed();
}

std::string TerminalProgress::line(const std::string& label, double share, int columns) {
    const int percent = static_cast<int>(share * 100);
    char percentText[8];
    std::snprintf(percentText, sizeof percentText, "%3d%%", percent);
    const int room = std::max(columns - 1, 1);
    const int labelWidth = static_cast<int>(displayWidth(label));
    const int besideBar = 2 + 2 + 4;          // " [", "] ", "100%"
    // Room below 19, that is under 20 columns, drops the bar. Five columns are then kept for a
    // space and the four-character figure.
    if (room < besideBar + NARROWEST_BAR + 1) // too narrow for a bar: the label and the figure
        return room > 5 ? cutToWidth(label, static_cast<std::size_t>(room - 5)) + " " + percentText
                        : cutToWidth(percentText, static_cast<std::size_t>(room));
    // The bar gives way before the label does. At 80 columns room is 79: a label 7 wide leaves 64,
    // clamped to 30; one 50 wide leaves 21; one 70 wide leaves 1, raised to 10, and the label is
    // cut to 61.
    const int bar = std::clamp(room - besideBar - labelWidth, NARROWEST_BAR, WIDEST_BAR);
    const int filled = static_cast<int>(share * bar);
    return cutToWidth(label, static_cast<std::size_t>(room - besideBar - bar)) + " [" +
           std::string(filled, '#') + std::string(bar - filled, ' ') + "] " + percentText;
}

void TerminalProgress::changed() {
    if (!active_)
        return;
    if (drawn_ && std::chrono::steady_clock::now() - lastDraw_ < REDRAW_INTERVAL) {
        pending_ = true;
        return;
    }
    draw();
}

void TerminalProgress::draw() {
    pending_ = false;
    const double share =
        maximum_ > 0 ? std::clamp(static_cast<double>(value_) / maximum_, 0.0, 1.0) : 0.0;
    const std::string text = line(label_, share, terminalColumns());
    if (drawn_ && text == shown_)
        return;
    // Returns to the start of the line and clears it, so a shorter text leaves no remains of a
    // longer one.
    std::fprintf(stderr, "\r\033[K%s", text.c_str());
    std::fflush(stderr);
    shown_ = text;
    drawn_ = true;
    lastDraw_ = std::chrono::steady_clock::now();
}

void TerminalProgress::finish() {
    if (pending_)
        draw();
    if (drawn_)
        std::fputs("\n", stderr);
    // Lets the destructor call finish() again without a second newline.
    drawn_ = false;
}
