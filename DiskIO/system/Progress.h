// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

// What a long operation shows the user while it runs (loading the model, an audio transfer, a
// backup, a restore, a snapshot, an undo): a title, a label of what is being done and a bar over
// a range, in one or several tasks. The editor shows it as its progress dialog, the
// command-line tool as a progress line on the terminal. This one does nothing: an operation that
// shows no progress is handed it.
class Progress {
  public:
    virtual ~Progress() = default;

    // Shows the operation: its title, its label and a bar from minimum to maximum, over `steps`
    // tasks. A start while the progress is shown goes on in the same place with the new label
    // and range (the steps of one operation share it); an empty title keeps the one shown, or
    // the one the receiver was made with.
    virtual void start(const std::string& /*title*/, const std::string& /*label*/,
                       std::int64_t /*minimum*/, std::int64_t /*maximum*/, int /*steps*/ = 1) {}
    virtual void setRange(std::int64_t /*minimum*/, std::int64_t /*maximum*/) {}
    // A value beyond the range leaves the bar as it is.
    virtual void setValue(std::int64_t /*value*/) {}
    virtual void setLabel(const std::string& /*text*/) {}
    // The next of the operation's tasks begins.
    virtual void nextTask() {}
    // Takes the progress away; harmless when none is shown, and called also when the operation
    // ends with an error.
    virtual void finish() {}
    // Has the windows drawn again while work runs in another process (a conversion).
    virtual void repaint() {}
};
