// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "history/History.h"

#include <ctime>
#include <string>

// The words of the history's steps, the same in the editor's window and in the command-line
// tool: how a change is named when it is made, and how a step is shown.

// A file loaded into loop 1 or 2: "Load take.wav into loop 1" (the file's name, not its path).
std::string loadStep(int loop, const std::string& fileName);
// An erase of a preset's audio: "Erase Preset 2".
std::string eraseStep(int preset);

// A step as the commands print it: "step 3 (preset 2: Title: Preset 2 → Verse)".
std::string stepText(const StepInfo& step);
// Its preset column in the tool: the preset number, "card", "global" or "order".
std::string stepTarget(int preset);
// Its preset column in the window: "Preset 2", and its title where it has one of its own
// ("Preset 2 (Verse)"); "whole pedal", "global settings", "order of the presets", "blank
// canvas".
std::string stepPreset(int preset, const std::string& title);
// When it was made, in local time.
std::string stepTime(std::time_t time);
