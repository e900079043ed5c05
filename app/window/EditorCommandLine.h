// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

// The editor's own options, answered before any Qt object exists (so on any display, or none):
// --help and --version print and end the program with the status returned. Without them the
// result is empty and every argument goes to Qt as it was given.
std::optional<int> answerEditorOptions(int argc, char** argv);

// Whether Qt has a display to open: on Linux and other X11/Wayland systems a DISPLAY or
// WAYLAND_DISPLAY, or a platform the user names (QT_QPA_PLATFORM, -platform). Without one Qt
// aborts, so the editor says so itself. Windows and macOS always have one.
bool hasGraphicalDisplay(int argc, char** argv);

inline constexpr const char* NO_DISPLAY_TEXT =
    "Cuebench needs a graphical display; for a terminal use cuebench-card";
