// SPDX-License-Identifier: GPL-3.0-or-later
// The numbers a player reads under a loop's overview.
#include "audio/LoopFigures.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: the inputs for a loop and the exact text expected for them. Tempo is
// measures * beats * 60 / seconds, so 2 measures of 6 in 4 s give 180.0.
struct Case {
    const char* name;
    // A measures value of 0 leaves the tempo out of the text; noteValue names the note being
    // counted, and 4 adds no suffix.
    std::int64_t measures, beats, noteValue;
    double seconds;     // the loop's length
    // May be negative, which is expected to show as 0:00.
    double roomSeconds; // left in its layer
    const char* shown;
};

// Adding 0.5 before the cast rounds non-negative lengths to the nearest frame, so a product
// landing just under a whole number loses no frame.
std::int64_t frames(double seconds) {
    return static_cast<std::int64_t>(seconds * 44100 + 0.5);
}

} // namespace

TEST(LoopFiguresText, ShowsLengthTempoAndRoomAsAPlayerReadsThem) {
    const Case cases[] = {
        {"four bars of 4/4 in 8 s", 4, 4, 4, 8.0, 151,
         "0:08.0 \u00b7 120.0 bpm \u00b7 room for 2:31"},
        {"6/8 counts eighths", 2, 6, 8, 4.0, 60,
         "0:04.0 \u00b7 180.0 bpm (8ths) \u00b7 room for 1:00"},
        {"2/2 counts halves", 4, 2, 2, 8.0, 0,
         "0:08.0 \u00b7 60.0 bpm (halves) \u00b7 room for 0:00"},
        {"7/16", 1, 7, 16, 1.5, 10, "0:01.5 \u00b7 280.0 bpm (16ths) \u00b7 room for 0:10"},
        {"no measures: no tempo", 0, 4, 4, 42.34, 59.99, "0:42.3 \u00b7 room for 0:59"},
        {"tenths round, minutes carry", 1, 4, 4, 59.96, 600,
         "1:00.0 \u00b7 4.0 bpm \u00b7 room for 10:00"},
        {"an odd tempo", 3, 3, 4, 7.3, 1, "0:07.3 \u00b7 74.0 bpm \u00b7 room for 0:01"},
        {"a 10-minute loop", 300, 4, 4, 600, 51.5, "10:00.0 \u00b7 120.0 bpm \u00b7 room for 0:51"},
        {"empty: the room alone", 4, 4, 4, 0, 651.2, "room for 10:51"},
        {"a layer over-full shows no room", 1, 4, 4, 2, -3,
         "0:02.0 \u00b7 120.0 bpm \u00b7 room for 0:00"},
    };
    for (const Case& c : cases) {
        LoopFigures figures;
        figures.frames = frames(c.seconds);
        // Truncated, unlike the length; 59.99 s of room is expected as 0:59.
        figures.roomFrames = static_cast<std::int64_t>(c.roomSeconds * 44100);
        figures.measures = c.measures;
        figures.beats = c.beats;
        figures.noteValue = c.noteValue;
        EXPECT_EQ(loopFiguresText(figures), c.shown) << c.name;
    }
}
