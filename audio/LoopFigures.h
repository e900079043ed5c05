// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

class AudioPreset;

// What a player reads off a loop: how long it is, at what tempo it sits against the preset's
// measures and time signature, and how much more its layer could hold.
struct LoopFigures {
    std::int64_t frames = 0;     // recorded stereo frames; 0 for an empty loop
    std::int64_t roomFrames = 0; // frames the loop's layer holds beyond them
    std::int64_t measures = 0;   // 0: no tempo
    std::int64_t beats = 4;      // beats per measure
    std::int64_t noteValue = 4;  // the note of one beat: 2, 4, 8 or 16
};

// "0:42.3 · 120.0 bpm · room for 2:31": the length in minutes, seconds and tenths; the tempo
// in beats of the time signature's note value (6/8 counts eighths, and says so), only when
// measures are set; the room left, rounded down to whole seconds. An empty loop shows its room
// alone.
std::string loopFiguresText(const LoopFigures& figures);

// A loop's figures (loop index 0 or 1) as the preset holds them now; measures and time
// signature are loop 1's, so loop 2 shows no tempo.
LoopFigures loopFigures(const AudioPreset& preset, int loopIndex, bool recorded,
                        std::int64_t measures, std::int64_t beats, std::int64_t noteValue);
