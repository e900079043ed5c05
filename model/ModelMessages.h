// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every text the looper model shows the user, each once.
namespace ModelMessages {

// A commit that did not reach the card: the superblock's, or a preset's.
inline constexpr const char* PROBLEM_SAVING_SETTINGS = "Problem Saving Settings";
inline constexpr const char* NO_LOOPER = "No Looper";
inline constexpr const char* RECONNECT_LOOPER =
    "Close the Application and then Reconnect Looper via USB";

// The progress dialog while the presets are read.
inline constexpr const char* LOADING_TITLE = "Loading...";
inline constexpr const char* INITIALIZING_PRESETS = "Initializing Presets";

} // namespace ModelMessages
