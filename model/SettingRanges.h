// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The values the editor's boxes offer for a preset's MIDI settings, which the command line takes
// too: loop 1's length in measures, and the time signature's beats per measure and note value.
inline constexpr int MEASURES_MIN = 0;
inline constexpr int MEASURES_MAX = 1000000;
inline constexpr int BEATS_MIN = 1;
inline constexpr int BEATS_MAX = 12;
// The note value is a power of two between these.
inline constexpr int NOTE_MIN = 2;
inline constexpr int NOTE_MAX = 16;
