// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "history/History.h"

#include <string>

// A step as the commands print it: "step 3 (preset 2: Title: Preset 2 → Verse)".
std::string stepText(const StepInfo& step);
// Its preset column: the preset number, "card" or "global".
std::string stepTarget(int preset);
// When it was made, in local time.
std::string stepTime(std::time_t time);
