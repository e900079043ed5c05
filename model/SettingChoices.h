// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/SettingsTable.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Every setting a user changes by name, in the pedal's own words: the window's settings views
// and the command line's options are built from these rows, over the settings table (each row
// points at its PresetSetting or LooperSetting, whose vocabulary, range and setter it uses).
//
// A value here is always the value the setting's setter takes (Preset::changeSetting,
// LooperHW::changeSetting): an index into the vocabulary, 0 or 1 for a switch, the aging value
// 0 to 11, the fade length N (the card keeps N - 1), the note value 2 to 16, the MIDI channel
// 1 to 16. parse() turns a user's text into it, show() a value into the text the user sees.

// Whose setting it is: a preset's (its slot header; preset 0's also mirrored into the
// superblock) or the pedal's own (the superblock's global settings).
enum class SettingScope { Preset, Pedal };

// How the values are named.
enum class ValueKind {
    Words,       // the vocabulary's texts: "Full", "x3", "MAJ 3rd", "24kHz", "Varispeed"
    Switch,      // "on", "off"
    Aging,       // "off" (stores 10), "exp" (11), "0" to "9"; 12 or more read from a card shows
                 // as its number and is kept until changed
    Number,      // a whole number within the row's range (fade length, measures, beats)
    NoteValue,   // 2, 4, 8, 16
    MidiChannel, // 1 to 16; the card keeps 16 as 0, and a stored 0 shows as 16
};

struct SettingChoice {
    const char* option; // the command line's option without its dashes: "stop-mode"
    const char* label;  // the window's label: "Stop Mode"
    const char* group;  // as the pedal groups it: "Playback", "Loop 2", "MIDI"
    SettingScope scope;
    ValueKind kind;
    const PresetSetting* preset = nullptr; // the row of a preset's setting
    const LooperSetting* pedal = nullptr;  // the row of a pedal's setting
    // Edited in the preset panel's own row already (measures and time signature).
    bool inPanelRow = false;

    // The JSON key: the option with underscores, "stop_mode".
    std::string key() const;
    // The step's name in the history: the label in sentence case, "Stop mode".
    std::string stepName() const;
    // The values a user may give, in order: every text for words, switches, aging and notes;
    // the first and last for a number ("1", "4294967296") and the MIDI channel.
    std::vector<std::string> valueTexts() const;
    // The allowed values on one line: "Full, Trail or Fade", "a whole number from 1 to 16".
    std::string allowed() const;
    // A user's text (without regard to case; "-" or "_" may stand for a space) as the setter's
    // value; nothing when it is not one of the allowed values.
    std::optional<std::int64_t> parse(std::string_view text) const;
    // What parse() says of a text it does not take, on one line: ""Tril" is not Full, Trail
    // or Fade".
    std::string refusal(std::string_view text) const;
    // A value as the user sees it (a value outside the vocabulary as its number, a switch as
    // "on"/"off").
    std::string show(std::int64_t value) const;
};

namespace SettingChoices {
// Every row: the preset's settings first, in the order the panel groups them and a command
// applies them (the time signature before the measures), then the pedal's.
std::span<const SettingChoice> all();
const SettingChoice* byOption(std::string_view option);
// The groups of a scope in display order: "Playback", "Loop 2", "Speed and pitch",
// "Expression", "Aging", "MIDI" for a preset; "MIDI", "Switches", "Display", "Audio" for the
// pedal.
std::vector<const char*> groups(SettingScope scope);
} // namespace SettingChoices
