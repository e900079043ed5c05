// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// A one-line progress bar on standard error, redrawn in place at most ten times a second and
// never wider than the terminal (asked at each redraw, so a resized window is followed); silent
// when standard error is not a terminal, so scripts and logs get only the results. The last
// state is drawn when it finishes, so a bar that got there ends at 100%.
class TerminalProgress {
  public:
    explicit TerminalProgress(std::string label, std::int64_t maximum = 0);
    ~TerminalProgress();
    void setLabel(std::string label);
    void setRange(std::int64_t maximum);
    void setValue(std::int64_t value);
    void finish();

    // The line for a terminal of this many columns: label, bar and percentage, in fewer
    // columns than that (the last column would make some terminals wrap).
    static std::string line(const std::string& label, double share, int columns);

    // --quiet: no progress line at all, even on a terminal.
    static void setShown(bool shown);

  private:
    void changed();
    void draw();
    std::string label_;
    std::int64_t maximum_;
    std::int64_t value_ = 0;
    bool active_;
    bool drawn_ = false;
    bool pending_ = false;
    std::string shown_;
    std::chrono::steady_clock::time_point lastDraw_;
};
