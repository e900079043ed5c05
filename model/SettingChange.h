// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/SettingChoices.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class LooperHW;
class Preset;

// Changing settings by their SettingChoices row, as a window and the command line do: each
// call is one step of the card's history, made through the one edit path (Preset::made, the
// looper's commits), named as the History lists it, and checked against the card's state under
// the card's lock before anything is written.

// One setting and the value its setter takes (SettingChoice::parse gives it).
struct SettingValue {
    const SettingChoice* choice;
    std::int64_t value;
};

// What a preset change makes; the title counts as one more setting of it.
struct PresetChange {
    std::optional<std::string> title; // checked with titleFault; refused for preset 0
    std::vector<SettingValue> settings;
    // A value typed on in the same box soon after joins the step before (a window's spin box).
    bool continues = false;
};

struct ChangeOutcome {
    enum class Result {
        Made,      // written, one step
        Unchanged, // every value was the card's already: nothing written, no step
        Refused,   // the card's state (or the title's rule) refuses it: nothing written
        Failed,    // not written, or not all of it: the user was told (a popup, a warning,
                   // or the card's refusal, LooperHW::edits().takeRefusal()); the model is back
                   // at what the card holds (Preset::reloaded was signalled for a preset)
    };
    Result result = Result::Made;
    // Refused: why, one line the user can read.
    std::string reason;
    bool made() const { return result == Result::Made || result == Result::Unchanged; }
};

// The value a preset or the pedal holds now, as its setter takes it.
std::int64_t currentValue(const SettingChoice& choice, const Preset& preset);
std::int64_t currentValue(const SettingChoice& choice, const LooperHW& looper);

// Why the preset cannot take this value now, or empty. Only the multiplier is ever refused: it
// lays out the slot's layers (loop 1's three, then loop 2's at that many times their size), so
// it cannot change while loop 2 holds audio, nor when loop 1 holds audio that its first layer
// would no longer hold at the new multiplier or whose base lies in its second or third layer
// (those move).
std::string settingRefusal(const SettingChoice& choice, const Preset& preset, std::int64_t value);
std::string multiplierRefusal(const Preset& preset, int index);

// The step's name for these changes of a preset, as the History lists it beside the preset:
// "Stop mode: Full → Trail"; several: "Preset settings: Stop mode Full → Trail, Sync on →
// off". Values equal to the preset's are left out.
std::string presetStepName(const Preset& preset, const PresetChange& change);

// Makes the change of one preset as one step: the title first, then the settings in the order
// of SettingChoices::all() (the time signature before the measures). Every value is checked
// first (settingRefusal, the title's rules), under the card's lock and against what the card
// holds then; one refusal refuses all of it. Values equal to the preset's are not written.
ChangeOutcome changePreset(Preset& preset, const PresetChange& change);
// The same for the pedal's own settings (rows of SettingScope::Pedal): one step, "MIDI channel:
// 1 → 16" or "Pedal settings: MIDI channel 1 → 16, Mono mix off → on".
ChangeOutcome changePedal(LooperHW& looper, const std::vector<SettingValue>& settings);
