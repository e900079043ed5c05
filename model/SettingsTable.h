// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/DiskSectorFields.h"

#include <array>
#include <cstdint>
#include <span>
#include <variant>

class LooperHW;
class Preset;

// The one declaration of every setting of the looper and of a preset: its name, where the card
// keeps it, its vocabulary and range, and how its setter behaves. The setters of LooperHW and
// Preset are thin entries over these rows; loading and writing back a record walk them, so no
// field is mapped to its attribute anywhere else. What shows or takes settings by name (a
// window, a command line) iterates them and reads and sets values through
// LooperHW::settingValue / changeSetting and Preset::settingValue / changeSetting.

// The texts of a setting's values, by index; empty for a plain number.
using Vocabulary = std::span<const char* const>;

// The values a setting takes, as its setter receives them.
struct SettingRange {
    std::int64_t min;
    std::int64_t max;
};

// Where the card keeps a setting: a whole field or bits of a word; nothing for a setting derived
// from others (the remote mapping).
using SettingField = std::variant<std::monostate, WholeField, BitsField>;

// ---- The looper's global settings, in the superblock.

enum class SettingGroup {
    A,        // commits at once; SlotValid unchanged
    B,        // the blank canvas: marks it saved, then commits if asked
    C,        // remote switch and MIDI clock: commits if asked; SlotValid unchanged
    Derived,  // the remote mapping: three bits of group C set together, one commit
    ReadOnly, // no setter (SlotValid is set by makeSlotValid alone)
};

// When building a looper decodes a global setting from the superblock.
enum class DecodedWhen {
    Always,
    BlankCanvas, // only when the superblock holds a saved blank canvas
};

struct LooperSetting {
    const char* name;
    SettingField field;
    std::int64_t LooperHW::*attribute;
    SettingGroup group;
    DecodedWhen decoded;
    Vocabulary vocabulary;
    SettingRange range;
    // The field keeps the value modulo 16 (the MIDI channel); the attribute keeps it as given.
    bool modulo16 = false;
};

namespace LooperSettings {
extern const LooperSetting versionNum, MidiChannel, ErrorCode, MirrorShuffle, AgingUIValue,
    Multiplier, MidiBeatsPerMeasure, FadeLength;
extern const LooperSetting Mix, RemoteStutter, AUTOZero, KErase, IgnoreMIDI, StopMode, ArmMode,
    SplitMode, SeriesMode, SyncEnabled, SlotValid, AgingActive, ClickKill, VarExpMap, ExpMap,
    RateInterval, MidiPrimaryBeat, acceptProgramChange, ColorBlindMode, MidiStartRec, MidiStartPlay,
    MidiStopActive, RateMap, SyncOD, IgnoreMIDIClock, EraseOther;
extern const LooperSetting RemoteMapping;
// Every global setting, in the order of the superblock.
std::span<const LooperSetting* const> all();
} // namespace LooperSettings

// ---- A preset's settings, in its slot header.

// How the slot header stores a preset's attribute.
enum class StoredAs {
    Same,    // the attribute itself; a switch as 0 or 1
    PlusOne, // the index + 1 (the rate interval)
    Factor,  // the loop-2 length factor of a Multipliers index
    Ticks,   // the MIDI clock ticks of the measures at the preset's time signature
};

// What a setter receives where it is not the attribute itself.
enum class SetterTakes {
    Attribute,
    NoteValue,     // a time-signature denominator; the attribute is its beat code
    StoredPlusOne, // the fade length; the attribute holds the stored form, one less
};

// When a setter goes on to write (its change test).
enum class ChangeTest {
    Differs,
    Always,
    DiffersOrForced,
};

// How loading takes a stored value that the attribute cannot hold.
enum class LoadRule {
    Plain,
    InRange,         // a value outside the range leaves the attribute as it was
    WhenAgingActive, // the stored value counts only while aging is on; otherwise no aging
};

// One loop's value of a per-loop pair.
struct LoopValue {
    std::array<std::int64_t, 2> Preset::*values;
    int loop;
};

using PresetAttribute =
    std::variant<std::monostate, int Preset::*, bool Preset::*, std::int64_t Preset::*, LoopValue>;
using PresetSignal = std::variant<std::monostate, void (Preset::*)(int), void (Preset::*)(bool)>;

struct PresetSetting {
    const char* name;
    // The diagnostic line's name for the setting.
    const char* label;
    SettingField field;
    // None for a setting without setter that the model only reads from the slot header.
    PresetAttribute attribute;
    SettingRange range;
    Vocabulary vocabulary = {};
    StoredAs stored = StoredAs::Same;
    SetterTakes argument = SetterTakes::Attribute;
    ChangeTest change = ChangeTest::Differs;
    LoadRule load = LoadRule::Plain;
    // Preset 0's change goes to this global setting first, with the value the slot header
    // stores (null: not part of the blank canvas).
    const LooperSetting* mirror = nullptr;
    PresetSignal signal = {};
    // The named setter, taking the argument; null for a read-only setting.
    void (*set)(Preset&, std::int64_t) = nullptr;
};

namespace PresetSettings {
extern const PresetSetting StopMode, ArmMode, SyncEnabled, Multiplier, SeriesMode, SplitMode,
    AgingActive, AgingUIValue, ClickKill, ExpMap, VarExpMap, RateMap, Interval, PrimaryBeat,
    BeatsIn, MeasuresIn, FadeLength, VarispeedSettingsValid, VarispeedExp1, VarispeedExp2,
    VarispeedNote1, VarispeedNote2, ReverseMap, FullVarispeedDefaultNote;
// Every setting of a preset, in the order loading takes them: later rows depend on earlier ones
// (the aging value on aging, the measures on the time signature).
std::span<const PresetSetting* const> all();
} // namespace PresetSettings
