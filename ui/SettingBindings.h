// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/SettingBinding.h"

class LooperHW;
class Preset;

// The settings the window edits, bound to the model: their labels, value texts, groups, rules
// and steps all come from the model's settings layer.
namespace SettingBindings {

// A preset's settings beyond the panel's row (the blank canvas's too), in their groups.
std::vector<BindingGroup> presetGroups(Preset& preset);
// The loop-2 multiplier, as the row beside loop 2 shows it.
SettingBinding multiplier(Preset& preset);
// The pedal's own settings, in their groups.
std::vector<BindingGroup> pedalGroups(LooperHW& looper);

} // namespace SettingBindings
