// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// Whether the left mouse button is down, asked while a drag runs outside the event loop, where
// Qt's own button state is stale. Chosen by the operating system's name on first use.
bool mouse_pressed();

namespace MousePressed {

using State = bool (*)();

// The way each system is asked: Windows the key state of virtual key 1; macOS not at all
// (always true); Linux and any other system the X server, or Qt's state off X11.
State stateFor(const std::string& osName);
// Replaces the choice (tests); nullptr chooses by the system's name again.
void setState(State state);

// A Windows key state marks the button down when its high-order bit is set, that is when
// it is neither 0 nor 1 (the low bit only toggles).
inline bool windowsKeyStateIsDown(short keyState) {
    return keyState != 0 && keyState != 1;
}

} // namespace MousePressed
