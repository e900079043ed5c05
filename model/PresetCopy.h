// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

class LooperHW;

// Copies between a card's presets.

// Why the settings of preset `from` cannot be copied onto preset `to`; empty when they can.
std::string copySettingsRefusal(const LooperHW& looper, int from, int to);

// What a copy of settings did.
struct SettingsCopied {
    bool written = false; // false: refused by the card's lock (edits().takeRefusal()) or failed
    // Why the target kept its own multiplier (its audio would not fit the source's), or empty.
    std::string multiplierKept;
};

// Every setting and the title of preset `from` onto preset `to`, as the source's slot header
// stores them, in one step of `to`'s history; the target keeps its audio, the bookkeeping of
// its loops and its place on the card. The multiplier, which lays out the target's layers, is
// taken only where the target's recorded audio stays where it is. The blank canvas may be the
// source but not the target (its settings are mirrored in the superblock, and changed in Pedal
// Settings). std::invalid_argument with copySettingsRefusal's text before anything is done.
SettingsCopied copySettings(LooperHW& looper, int from, int to);
