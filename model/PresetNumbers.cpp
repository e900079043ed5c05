// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/PresetNumbers.h"

// Words the refusal for a preset number the card lacks: noSuchPreset names the number and appends
// presetRange's phrase, which has its own wording for no, one or several presets.
std::string presetRange(int first, int last) {
    if (last < first)
        return "the card holds no preset but the blank canvas";
    if (first == last)
        return "the only preset is " + std::to_string(first);
    return "presets run from " + std::to_string(first) + " to " + std::to_string(last);
}

// A card with one slot and no canvas choice gives the range 1 to 0, so presetRange takes its first
// branch.
std::string noSuchPreset(int number, int slots, bool blankCanvas) {
    return "There is no preset " + std::to_string(number) +
           " on this card: " + presetRange(blankCanvas ? 0 : 1, slots - 1) +
           (blankCanvas ? " (0 is the blank canvas)" : "");
}
