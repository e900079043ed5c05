// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/system/Progress.h"
#include "tools/TerminalProgress.h"

#include <optional>
#include <string>

// The command-line tool's progress: an operation as a progress line on standard error (silent
// without a terminal). A terminal has no window title: a titled line starts with the title
// ("Verse: Loop 1: Loading Audio Onto Looper..."), for the operations whose title says what
// they work on. Its ranges start at 0.
class LineProgress : public Progress {
  public:
    enum class Title { Shown, Left };
    explicit LineProgress(Title title = Title::Left) : showTitle_(title == Title::Shown) {}

    void start(const std::string& title, const std::string& label, std::int64_t minimum,
               std::int64_t maximum, int steps = 1) override;
    void setRange(std::int64_t minimum, std::int64_t maximum) override;
    void setValue(std::int64_t value) override;
    void setLabel(const std::string& text) override;
    void finish() override { line_.reset(); }

  private:
    std::string shown(const std::string& label) const;

    bool showTitle_;
    std::string title_;
    std::optional<TerminalProgress> line_;
};
