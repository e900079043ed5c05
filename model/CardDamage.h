// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

class LooperHW;
class Preset;

// What the editor and cuebench-card say about a card whose blocks loading found damaged (the
// blocks `cuebench-card check` calls damaged), each text once.
namespace CardDamage {

inline constexpr const char* DAMAGED_PRESETS_TITLE = "Damaged Presets";
inline constexpr const char* DAMAGED_SLOT_TABLE_TITLE = "Damaged Slot Table";
inline constexpr const char* RESTORE_HINT = "Restore it from the card's history or from a backup.";
inline constexpr const char* RESTORE_THEM_HINT =
    "Restore them from the card's history or from a backup.";

// "preset 1", "presets 1 and 3", "presets 1, 2 and 5": the looper's damaged presets.
std::string damagedPresetNames(const LooperHW& looper);
// The start-up message for the damaged presets: which ones, that nothing of them is written,
// and how to mend them. Empty when none is damaged.
std::string damagedPresetsText(const LooperHW& looper);
// The message for a damaged slot table: read-only, no presets, how to mend it.
std::string damagedSlotTableText(const LooperHW& looper);
// Why nothing on the card may be changed (a damaged slot table, a card open read-only), with
// `what` naming what was asked ("moved", "copied"); empty when the card may be changed.
std::string cardChangeRefusal(const LooperHW& looper, const std::string& what);
// One line for a damaged preset: "preset 1 is damaged (why); nothing is written to it".
std::string presetDamageLine(const Preset& preset);
// Why presets `a` and `b` (numbers the card has) may not be written: the first one damaged or
// not read, with how to mend it; empty when both may be.
std::string damagedPresetRefusal(const LooperHW& looper, int a, int b);

} // namespace CardDamage
