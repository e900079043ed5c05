// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

// How the program tells a loop that does not fit the layer it is to go into, wherever the
// loop comes from (another slot, a preset file).

// "4:10": frames at the card's rate as minutes and whole seconds, rounded up (a loop's length)
// or down (the room a layer has), so that a loop that does not fit never reads as one that
// does.
std::string loopMinutes(std::int64_t frames, bool roundUp);

// "Loop 1 of Song 7 is 4:10; Preset 3's loop 1 has room for 2:39".
std::string loopTooLongText(const std::string& sourceTitle, int fromLoop, std::int64_t frames,
                            const std::string& targetTitle, int toLoop, std::int64_t roomFrames);
