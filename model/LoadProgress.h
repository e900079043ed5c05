// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// Progress of building a looper model, shown by the editor as a progress dialog and by the
// command-line tool as a terminal line. The model holds no widget.
class LoadProgress {
  public:
    virtual ~LoadProgress() = default;
    // Shows the progress with its window title and label, on the range minimum to maximum.
    virtual void start(const std::string& title, const std::string& label, int minimum,
                       int maximum) = 0;
    virtual void setValue(int value) = 0;
    // Hides it; called also when loading ends with an error.
    virtual void finish() = 0;
};
