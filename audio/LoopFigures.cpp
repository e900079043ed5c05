// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/LoopFigures.h"

#include "audio/AudioPreset.h"
#include "audio/CardAudio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Turns a loop's recorded length, its layer's capacity and its measures into one line of text.
// loopFigures takes the numbers from the preset, and loopFiguresText formats them without needing
// the preset. Lengths travel between the two as stereo frames and become time only through
// CARD_SAMPLE_RATE. Measures of 0 switch the tempo off, which is also how the second loop ends up
// without one.
constexpr const char* SEPARATOR = " \u00b7 ";

// The beat's note when it is not the usual quarter, so that 6/8 reads as eighths.
const char* beatName(std::int64_t noteValue) {
    switch (noteValue) {
    case 2:
        return " (halves)";
    case 8:
        return " (8ths)";
    case 16:
        return " (16ths)";
    default:
        return "";
    }
}

// "m:ss" of whole seconds.
std::string minutesAndSeconds(std::int64_t seconds) {
    char text[32];
    // Minutes run on past an hour: 3725 seconds give "62:05".
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

} // namespace

std::string loopFiguresText(const LoopFigures& figures) {
    std::string text;
    if (figures.frames > 0) {
        // Rounded to tenths once, before the split, so that a carry reaches the minutes: 59.96 s
        // becomes 600 tenths and reads "1:00.0".
        const std::int64_t tenths = std::llround(figures.frames * 10.0 / CARD_SAMPLE_RATE);
        text = minutesAndSeconds(tenths / 10) + "." + std::to_string(tenths % 10);
        if (figures.measures > 0 && figures.beats > 0) {
            const double seconds = static_cast<double>(figures.frames) / CARD_SAMPLE_RATE;
            // Eight measures of 4 beats in 16 seconds give 8 * 4 * 60 / 16 = 120.0. The frames are
            // above 0 here, so the division holds.
            const double bpm = static_cast<double>(figures.measures) *
                               static_cast<double>(figures.beats) * 60.0 / seconds;
            char tempo[48];
            std::snprintf(tempo, sizeof tempo, "%.1f bpm", bpm);
            text += SEPARATOR + std::string(tempo) + beatName(figures.noteValue);
        }
        text += SEPARATOR;
    }
    // A loop longer than its layer's computed capacity has negative room, which is shown as
    // "0:00".
    const std::int64_t room = std::max<std::int64_t>(0, figures.roomFrames) / CARD_SAMPLE_RATE;
    return text + "room for " + minutesAndSeconds(room);
}

LoopFigures loopFigures(const AudioPreset& preset, int loopIndex, bool recorded,
                        std::int64_t measures, std::int64_t beats, std::int64_t noteValue) {
    LoopFigures figures;
    const std::int64_t capacity =
        preset.loop1SamplesLength() * (loopIndex == 0 ? 1 : preset.multiplierFactor());
    // `Length` counts the words of both channels.
    figures.frames = recorded ? static_cast<std::int64_t>(preset.storedLength(loopIndex) / 2) : 0;
    figures.roomFrames = capacity - figures.frames;
    if (loopIndex == 0) {
        figures.measures = measures;
        figures.beats = beats;
        figures.noteValue = noteValue;
    }
    return figures;
}
