// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

// The vocabularies of a preset's settings. A stored flag holds the index into its table,
// except where a function below converts.
struct PresetTables {
    static constexpr std::array<const char*, 3> StopModes{"Full", "Trail", "Fade"};
    static constexpr std::array<const char*, 2> ArmModes{"Arm", "All"};
    static constexpr std::array<const char*, 5> Multipliers{"x1", "x2", "x3", "x4", "x6"};
    static constexpr std::array<const char*, 3> ExpMappings{"Volume", "Varispeed", "Aging"};
    static constexpr std::array<const char*, 3> RateMappings{"48kHz", "24kHz", "12kHz"};
    static constexpr std::array<const char*, 12> RateIntervals{
        "min 2nd", "MAJ 2nd", "min 3rd", "MAJ 3rd", "4th",     "dim 5th",
        "5th",     "min 6th", "MAJ 6th", "min 7th", "MAJ 7th", "Oct"};
};

// The varispeed note of a preset without valid varispeed settings, and the one an erase leaves
// on both loops.
inline constexpr std::int64_t DEFAULT_VARISPEED_NOTE = 24;

// The slot header's Multiplier field holds the loop-2 length factor, the model the index into
// Multipliers. Factors 5 and 6 both read as "x6"; an index outside the table writes index + 1.
int multiplierIndexForFactor(std::int64_t factor);
std::int64_t factorForMultiplierIndex(int index);

// A time-signature denominator (note value) as its beat code: 0 gives 1, otherwise the base-2
// logarithm rounded down, minus 1 (2, 4, 8, 16 give 0 to 3).
int beatCodeForNote(std::int64_t note);
// MIDI clock ticks of one beat: 96 divided by the denominator 2^(code + 1).
std::int64_t ticksPerBeat(int beatCode);

// The text of a table entry, or "?" for an index outside the table.
template <std::size_t N>
const char* tableText(const std::array<const char*, N>& table, std::int64_t index) {
    return index >= 0 && index < static_cast<std::int64_t>(N) ? table[index] : "?";
}
