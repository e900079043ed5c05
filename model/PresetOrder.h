// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

class LooperHW;

// The order of a card's presets. A move or a swap changes the slot table alone: each slot's
// header and audio stay where they are, so every entry still points at its own slot, and the
// model's presets follow their entries to their new numbers. Each is one step of the card's
// history (the order of the presets); the blank canvas (preset 0) never moves.

// Why presets a and b cannot be moved or swapped, as one sentence; empty when they can.
std::string reorderRefusal(const LooperHW& looper, int a, int b);

// Moves preset `from` to place `to`; the presets between shift by one towards `from`'s place.
// False when refused by the card's lock (edits().takeRefusal() says why) or when the write
// failed (shown to the user); std::invalid_argument with reorderRefusal's text before anything
// is done. A card whose order another program changed since it was loaded is refused too.
bool movePreset(LooperHW& looper, int from, int to);
// Swaps presets a and b, as movePreset does.
bool swapPresets(LooperHW& looper, int a, int b);
