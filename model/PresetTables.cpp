// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/PresetTables.h"

#include <bit>

namespace {
constexpr std::array<std::int64_t, 5> FACTORS{1, 2, 3, 4, 6};
}

int multiplierIndexForFactor(std::int64_t factor) {
    if (factor == 5 || factor == 6)
        return 4;
    return static_cast<int>(factor - 1);
}

std::int64_t factorForMultiplierIndex(int index) {
    if (index >= 0 && index < static_cast<int>(FACTORS.size()))
        return FACTORS[index];
    return index + 1;
}

int beatCodeForNote(std::int64_t note) {
    if (note == 0)
        return 1;
    if (note < 0)
        return -1; // fits no flag: the setter fails on the flag write, as for any bad value
    return static_cast<int>(std::bit_width(static_cast<std::uint64_t>(note))) - 2;
}

std::int64_t ticksPerBeat(int beatCode) {
    if (beatCode < 0 || beatCode > 5)
        return 0; // no whole tick: the callers keep beat codes 0 to 3
    return 96 >> (beatCode + 1);
}
