// SPDX-License-Identifier: GPL-3.0-or-later
// The looper's global settings: where the superblock keeps each one, its setter group, when
// loading decodes it, its vocabulary and range.
#include "model/LooperHW.h"
#include "model/PresetTables.h"
#include "model/SettingsTable.h"

namespace {

namespace SB = SuperBlockFields;
using L = LooperHW;
using T = PresetTables;

// For a row with no place in the superblock: RemoteMapping uses it, being worked out from KErase,
// RemoteStutter and EraseOther.
constexpr SettingField NO_FIELD{};
// The group decides more than the setter: saveDefaultBlankCanvas picks its settings by group B, so
// moving a row into or out of B also changes which preset defaults become the blank canvas.
constexpr SettingGroup A = SettingGroup::A, B = SettingGroup::B, C = SettingGroup::C,
                       DERIVED = SettingGroup::Derived, NONE = SettingGroup::ReadOnly;
// CANVAS rows hold meaningful superblock values only once a canvas was saved (SlotValid is 1);
// getBlankCanvasFeatureFlags also selects by this mark what preset 0 takes over.
constexpr DecodedWhen ALWAYS = DecodedWhen::Always, CANVAS = DecodedWhen::BlankCanvas;
// The upper bound is 2^32 - 1, which does not fit a signed 32-bit integer; the attributes are
// std::int64_t and hold it.
constexpr SettingRange WORD{0, 4294967295};
constexpr SettingRange SWITCH{0, 1};
// Passed by the MidiChannel row alone, whose range 0 to 15 is the set of remainders modulo 16; the
// other rows leave this last member at its default.
constexpr bool MODULO_16 = true;

} // namespace

namespace LooperSettings {

// clang-format off
// name, field, attribute, setter group, decoded, vocabulary, range
constinit const LooperSetting versionNum          {"versionNum", SB::VersionNum, &L::versionNum, NONE, ALWAYS, {}, WORD};
// constinit makes the compiler reject a row that would need initialization at run time, so the
// rows are ready before any static object with a run-time constructor uses them.
constinit const LooperSetting MidiChannel         {"MidiChannel", SB::MIDIChannel, &L::MidiChannel, A, ALWAYS, {}, {0, 15}, MODULO_16};
// The constructor reads this row and MirrorShuffle through storedValue before it builds the
// presets, to log them early.
constinit const LooperSetting ErrorCode           {"ErrorCode", SB::ErrorCode, &L::ErrorCode, NONE, ALWAYS, {}, WORD};
constinit const LooperSetting MirrorShuffle       {"MirrorShuffle", SB::MirrorShuffle, &L::MirrorShuffle, NONE, ALWAYS, {}, WORD};
constinit const LooperSetting AgingUIValue        {"AgingUIValue", SB::AgingUIValue, &L::AgingUIValue, B, CANVAS, {}, WORD};
constinit const LooperSetting Multiplier          {"Multiplier", SB::Multiplier, &L::Multiplier, B, CANVAS, {}, {1, 6}};
constinit const LooperSetting MidiBeatsPerMeasure {"MidiBeatsPerMeasure", SB::MidiBeatsPerMeasure, &L::MidiBeatsPerMeasure, B, CANVAS, {}, WORD};
// The stored form is one less than the length setFadeLength takes: a length of 10 goes through
// changeSetting as 9. Although in group B, this row is skipped by saveDefaultBlankCanvas, which
// sets only the looper's attribute.
constinit const LooperSetting FadeLength          {"FadeLength", SB::FadeLength, &L::FadeLength, B, CANVAS, {}, WORD};
constinit const LooperSetting Mix                 {"Mix", SB::Mix, &L::Mix, C, ALWAYS, {}, SWITCH};
constinit const LooperSetting RemoteStutter       {"RemoteStutter", SB::RemoteStutter, &L::RemoteStutter, C, ALWAYS, {}, SWITCH};
constinit const LooperSetting AUTOZero            {"AUTOZero", SB::AUTOZero, &L::AUTOZero, C, ALWAYS, {}, SWITCH};
constinit const LooperSetting KErase              {"KErase", SB::KErase, &L::KErase, C, ALWAYS, {}, SWITCH};
constinit const LooperSetting IgnoreMIDI          {"IgnoreMIDI", SB::IgnoreMIDI, &L::IgnoreMIDI, A, ALWAYS, {}, SWITCH};
constinit const LooperSetting StopMode            {"StopMode", SB::StopMode, &L::StopMode, B, CANVAS, T::StopModes, {0, 2}};
constinit const LooperSetting ArmMode             {"ArmMode", SB::ArmMode, &L::ArmMode, B, CANVAS, T::ArmModes, {0, 1}};
constinit const LooperSetting SplitMode           {"SplitMode", SB::SplitMode, &L::SplitMode, B, CANVAS, {}, SWITCH};
constinit const LooperSetting SeriesMode          {"SeriesMode", SB::SeriesMode, &L::SeriesMode, B, CANVAS, {}, SWITCH};
constinit const LooperSetting SyncEnabled         {"SyncEnabled", SB::SyncEnabled, &L::SyncEnabled, B, CANVAS, {}, SWITCH};
// Must be decoded ALWAYS: reconcileBlankCanvas tests it to choose between decoding the saved
// canvas and taking preset 0's defaults.
constinit const LooperSetting SlotValid           {"SlotValid", SB::SlotValid, &L::SlotValid, NONE, ALWAYS, {}, SWITCH};
constinit const LooperSetting AgingActive         {"AgingActive", SB::AgingActive, &L::AgingActive, B, CANVAS, {}, SWITCH};
constinit const LooperSetting ClickKill           {"ClickKill", SB::ClickKill, &L::ClickKill, B, CANVAS, {}, SWITCH};
// Shares its vocabulary with ExpMap, so a change to T::ExpMappings affects both rows and both
// ranges.
constinit const LooperSetting VarExpMap           {"VarExpMap", SB::VarExpMap, &L::VarExpMap, B, CANVAS, T::ExpMappings, {0, 2}};
constinit const LooperSetting ExpMap              {"ExpMap", SB::ExpMap, &L::ExpMap, B, CANVAS, T::ExpMappings, {0, 2}};
// Counts from 1, while preset 0's Interval counts from 0: loading passes RateInterval - 1, so a
// stored 12 becomes Interval 11.
constinit const LooperSetting RateInterval        {"RateInterval", SB::RateInterval, &L::RateInterval, B, CANVAS, {}, {1, 12}};
// A code for a power of two: loading hands preset 0 the value 1 << (code + 1), so codes 0, 1, 2
// and 3 give 2, 4, 8 and 16.
constinit const LooperSetting MidiPrimaryBeat     {"MidiPrimaryBeat", SB::MidiPrimaryBeat, &L::MidiPrimaryBeat, B, CANVAS, {}, {0, 3}};
constinit const LooperSetting acceptProgramChange {"acceptProgramChange", SB::acceptProgramChange, &L::acceptProgramChange, A, ALWAYS, {}, SWITCH};
constinit const LooperSetting ColorBlindMode      {"ColorBlindMode", SB::ColorBlindMode, &L::ColorBlindMode, A, ALWAYS, {}, SWITCH};
constinit const LooperSetting MidiStartRec        {"MidiStartRec", SB::MidiStartRec, &L::MidiStartRec, A, ALWAYS, {}, SWITCH};
constinit const LooperSetting MidiStartPlay       {"MidiStartPlay", SB::MidiStartPlay, &L::MidiStartPlay, A, ALWAYS, {}, SWITCH};
constinit const LooperSetting MidiStopActive      {"MidiStopActive", SB::MidiStopActive, &L::MidiStopActive, A, ALWAYS, {}, SWITCH};
// The one group A row decoded with the canvas. Not being in group B, it gets no default from
// saveDefaultBlankCanvas.
constinit const LooperSetting RateMap             {"RateMap", SB::RateMap, &L::RateMap, A, CANVAS, T::RateMappings, {0, 2}};
constinit const LooperSetting SyncOD              {"SyncOD", SB::SyncOD, &L::SyncOD, A, ALWAYS, {}, SWITCH};
constinit const LooperSetting IgnoreMIDIClock     {"IgnoreMIDIClock", SB::IgnoreMIDIClock, &L::IgnoreMIDIClock, C, ALWAYS, {}, SWITCH};
constinit const LooperSetting EraseOther          {"EraseOther", SB::EraseOther, &L::EraseOther, C, ALWAYS, {}, SWITCH};
// The range must follow the vocabulary: RemoteMappings has five entries, so the last index is 4,
// "Erase Unarmed Loop".
constinit const LooperSetting RemoteMapping       {"RemoteMapping", NO_FIELD, &L::RemoteMapping, DERIVED, ALWAYS, L::RemoteMappings, {0, 4}};
// clang-format on

std::span<const LooperSetting* const> all() {
    // A new row must be added here as well as defined above, or code that walks all() will not see
    // it.
    static constexpr const LooperSetting* ROWS[]{
        &versionNum,
        &MidiChannel,
        &ErrorCode,
        &MirrorShuffle,
        &AgingUIValue,
        &Multiplier,
        &MidiBeatsPerMeasure,
        &FadeLength,
        &Mix,
        &RemoteStutter,
        &AUTOZero,
        &KErase,
        &IgnoreMIDI,
        &StopMode,
        &ArmMode,
        &SplitMode,
        &SeriesMode,
        &SyncEnabled,
        &SlotValid,
        &AgingActive,
        &ClickKill,
        &VarExpMap,
        &ExpMap,
        &RateInterval,
        &MidiPrimaryBeat,
        &acceptProgramChange,
        &ColorBlindMode,
        &MidiStartRec,
        &MidiStartPlay,
        &MidiStopActive,
        &RateMap,
        &SyncOD,
        &IgnoreMIDIClock,
        &EraseOther,
        &RemoteMapping,
    };
    // The returned span only points at ROWS, which is static and so outlives the call.
    return ROWS;
}

} // namespace LooperSettings
