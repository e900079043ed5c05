// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

// What an audio transfer shows the user: one progress dialog at a time and warning popups.
// The editor backs it with its progress dialog and the controller's popups; the command-line
// tool with a terminal line and messages on standard error; tests with a recorder.
class TransferReporter {
  public:
    virtual ~TransferReporter() = default;

    // Creates and shows the dialog for one operation of `steps` tasks.
    virtual void openProgress(const std::string& title, const std::string& label,
                              std::int64_t minimum, std::int64_t maximum, int steps) = 0;
    virtual void setRange(std::int64_t minimum, std::int64_t maximum) = 0;
    virtual void setValue(std::int64_t value) = 0;
    virtual void setLabel(const std::string& text) = 0;
    virtual void nextTask() = 0;
    // Hides and discards the dialog; harmless when none is open.
    virtual void closeProgress() = 0;
    // Asks for the windows to be drawn again while a conversion runs in the background.
    virtual void repaint() {}
    // A modal warning with one OK button.
    virtual void popup(const std::string& title, const std::string& text) = 0;
};
