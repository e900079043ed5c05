// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every text that audio transfer shows the user, each once.
namespace AudioMessages {

inline constexpr const char* FILE_TOO_LONG = "File Too Long";
inline constexpr const char* TOO_LONG_FOR_LOOPER = "This file is too long to load onto the looper.";
inline constexpr const char* TOO_LONG_FOR_LOOP_1 =
    "This file is too long for Loop 1 with the selected Multiplier.  Please decrease the "
    "multiplier selection.";
inline constexpr const char* TOO_LONG_FOR_LOOP_2 =
    "This file is too long for Loop 2 with the selected multiplier.  Please increase the "
    "multiplier selection.";

inline constexpr const char* LOAD_AUDIO_ERROR = "Load Audio Error";
inline constexpr const char* MORE_THAN_TWO_CHANNELS =
    "This audio has more than two channels and cannot be loaded onto the Quorvale.";
// Followed by the converter's own message, told as a program's output.
inline constexpr const char* PROBE_FAILED = "This file could not be read as audio:";
inline constexpr const char* CONVERSION_FAILED = "This file could not be converted:";
inline constexpr const char* CONVERTED_UNREADABLE = "The converted audio could not be read:";
inline constexpr const char* CONVERTED_NOT_STEREO_44K =
    "The converted audio is not 44100 Hz stereo, so nothing was loaded.";

inline constexpr const char* AUDIO_LOAD_ERROR = "Audio Load Error";
// A write beyond the loop's layer.
inline constexpr const char* WRITE_TOO_LARGE = "Attempted to write too large of a file.";
// A write that failed part way for want of room on the card (or the disk under its image).
inline constexpr const char* CARD_FULL = "The card is full";
// After the cause of a failed write: what the card holds now.
inline constexpr const char* LOOP_PUT_BACK =
    "Nothing of the load was kept: the card was put back as it was before it.";
inline constexpr const char* NOT_PUT_BACK =
    "The card could not be put back as it was before the load";
inline constexpr const char* PUT_BACK_LATER =
    "the card's history keeps what it held, to finish putting it back when the card is next "
    "opened.";

inline constexpr const char* AUDIO_SAVE_ERROR = "Audio Save Error";
// Followed by the path, a colon and the reason.
inline constexpr const char* SAVE_FAILED = "The loop could not be saved to ";

inline constexpr const char* CREATING_TEMPORARY_FILE = "Creating Temporary File...";
inline constexpr const char* CALCULATING_MAX_VALUE = "Calculating Max Value...";
inline constexpr const char* LOADING_AUDIO = "Loading Audio Onto Looper...";
inline constexpr const char* SAVING_AUDIO = "Saving Audio From Looper...";

} // namespace AudioMessages
