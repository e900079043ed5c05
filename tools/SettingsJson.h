// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <nlohmann/json.hpp>
#include <string>

class LooperHW;
class Preset;

// The settings as JSON, under the keys of SettingChoice::key() ("stop_mode", "midi_channel")
// with the texts set takes as values: numbers (measures, beats, note, fade length, MIDI
// channel) as JSON numbers, every other value as its text ("Trail", "on", "exp", "12").
nlohmann::ordered_json presetSettingsJson(const Preset& preset);
nlohmann::ordered_json pedalSettingsJson(const LooperHW& looper);
// {"presets": [{"preset": 0, "title": ..., <settings>}, ...], "pedal": {<settings>}}
nlohmann::ordered_json settingsJson(const LooperHW& looper);
// The keys as the manual page describes them, one paragraph.
std::string settingsJsonKeys();
