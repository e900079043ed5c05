// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// What the editor and cuebench-card say when the pedal is there but cannot be used as it is.

// The pedal's disk, or a listed card image, that the system does not let this user open.
inline constexpr const char* NO_ACCESS_TITLE = "No Access to the Looper";
// Discovery found no looper card at all.
inline constexpr const char* NO_LOOPERS_TITLE = "No Loopers Found";
// Names the paths and says how to get access: on Linux, for a device, the package or the udev
// rule of the source tree and a replug.
std::string noAccessText(const std::vector<std::string>& paths);

// A card that may be read but not written: the editor writes every change at once, so it opens
// such a card read-only.
inline constexpr const char* READ_ONLY_TITLE = "Read-Only Card";
std::string readOnlyText(const std::string& path);

// Ends the text of every start-up popup after which the editor closes.
inline constexpr const char* WILL_NOW_CLOSE = "  Cuebench Will Now Close.";
