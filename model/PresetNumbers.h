// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// How a refusal names the presets a card has, the same in the editor and the tool.

// "presets run from 1 to 4", and for cards that have one preset or none beside the canvas.
std::string presetRange(int first, int last);

// "There is no preset 9 on this card: presets run from 1 to 4", for a card of `slots` slots
// (the blank canvas among them); from 0 when the blank canvas is a choice too.
std::string noSuchPreset(int number, int slots, bool blankCanvas = false);
