#include "tools/TerminalProgress.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

TerminalProgress::TerminalProgress(std::string label, std::int64_t maximum)
    : label_(std::move(label)), maximum_(maximum), active_(::isatty(STDERR_FILENO) == 1) {}

TerminalProgress::~TerminalProgress() {
    finish();
}

void TerminalProgress::setLabel(std::string label) {
    label_ = std::move(label);
    draw();
}

void TerminalProgress::setRange(std::int64_t maximum) {
    maximum_ = maximum;
    draw();
}

void TerminalProgress::setValue(std::int64_t value) {
    value_ = value;
    draw();
}

void TerminalProgress::draw() {
    if (!active_)
        return;
    constexpr int width = 30;
    const double share =
        maximum_ > 0 ? std::clamp(static_cast<double>(value_) / maximum_, 0.0, 1.0) : 0.0;
    const int filled = static_cast<int>(share * width);
    std::fprintf(stderr, "\r\033[K%s [%s%s] %3d%%", label_.c_str(),
                 std::string(filled, '#').c_str(), std::string(width - filled, ' ').c_str(),
                 static_cast<int>(share * 100));
    std::fflush(stderr);
    drawn_ = true;
}

void TerminalProgress::finish() {
    if (drawn_)
        std::fputs("\n", stderr);
    drawn_ = false;
}
