// SPDX-License-Identifier: GPL-3.0-or-later
// A preset's settings: the slot header field of each one, how it is stored, its vocabulary and
// range, its setter's change test and signal, and its blank-canvas mirror.
#include "model/Preset.h"
#include "model/SettingRanges.h"
#include "model/SettingsTable.h"

namespace {

namespace SH = SlotHeaderFields;
using P = Preset;
using T = PresetTables;

constexpr SettingRange SWITCH{0, 1};
// The limits of a signed 32-bit number.
constexpr SettingRange SIGNED_WORD{-2147483648, 2147483647};

// Takes the range from the table's length, so the highest index follows when entries are added or
// removed: a table of 5 entries gives 0 to 4.
template <std::size_t N> constexpr SettingRange indexOf(const std::array<const char*, N>&) {
    return {0, static_cast<std::int64_t>(N) - 1};
}

} // namespace

namespace PresetSettings {

// These rows are constinit, so they are ready before any dynamic initialization and can be used
// from other static initializers. `set` goes through the preset's own setter, which applies the
// change test, writes the header and emits the signal. `label` appears in diagnostics, `name` in
// changeSetting's error. On preset 0, writeSetting also passes the stored form to `mirror`.
constinit const PresetSetting StopMode{
    .name = "stopMode",
    .label = "Stop Mode",
    .field = SH::StopMode,
    .attribute = &P::stopMode,
    .range = indexOf(T::StopModes),
    .vocabulary = T::StopModes,
    .mirror = &LooperSettings::StopMode,
    .signal = &P::stopChanged,
    .set = [](P& p, std::int64_t v) { p.setStopMode(static_cast<int>(v)); },
};
// The same table gives the range and the vocabulary, so an index within the range has a word in
// describe.
constinit const PresetSetting ArmMode{
    .name = "armMode",
    .label = "Arm Mode",
    .field = SH::ArmMode,
    .attribute = &P::armMode,
    .range = indexOf(T::ArmModes),
    .vocabulary = T::ArmModes,
    .mirror = &LooperSettings::ArmMode,
    .signal = &P::armChanged,
    .set = [](P& p, std::int64_t v) { p.setArmMode(static_cast<int>(v)); },
};
// A switch travels as 0 or 1 through the table and becomes a bool in `set`, where any other number
// also means on.
constinit const PresetSetting SyncEnabled{
    .name = "syncEnabled",
    .label = "Sync",
    .field = SH::SyncEnabled,
    .attribute = &P::syncEnabled,
    .range = SWITCH,
    .mirror = &LooperSettings::SyncEnabled,
    .signal = &P::syncChanged,
    .set = [](P& p, std::int64_t v) { p.setSyncEnable(v != 0); },
};
// Fixed while loop 2 holds audio: the factor lays out the slot's layers.
constinit const PresetSetting Multiplier{
    .name = "multiplier",
    .label = "Multiplier",
    .field = SH::Multiplier,
    .attribute = &P::multiplier,
    .range = indexOf(T::Multipliers),
    .vocabulary = T::Multipliers,
    .stored = StoredAs::Factor,
    .mirror = &LooperSettings::Multiplier,
    .signal = &P::multiChanged,
    .set = [](P& p, std::int64_t v) { p.setMultiplier(static_cast<int>(v)); },
};
// Independent of the split row: setSeries writes this setting alone and does not clear the other.
constinit const PresetSetting SeriesMode{
    .name = "series",
    .label = "Series",
    .field = SH::SeriesMode,
    .attribute = &P::series,
    .range = SWITCH,
    .mirror = &LooperSettings::SeriesMode,
    .signal = &P::seriesChanged,
    .set = [](P& p, std::int64_t v) { p.setSeries(v != 0); },
};
// As with series, the setter changes this one switch and leaves the other as it is.
constinit const PresetSetting SplitMode{
    .name = "split",
    .label = "Split",
    .field = SH::SplitMode,
    .attribute = &P::split,
    .range = SWITCH,
    .mirror = &LooperSettings::SplitMode,
    .signal = &P::splitChanged,
    .set = [](P& p, std::int64_t v) { p.setSplit(v != 0); },
};
// The Always test makes the setter write even an unchanged value. setAgingUIValue uses this setter
// to switch aging before it writes its own number. With no signal named, a write here emits none.
constinit const PresetSetting AgingActive{
    .name = "agingActive",
    .label = "Aging",
    .field = SH::AgingActive,
    .attribute = &P::agingActive,
    .range = SWITCH,
    .change = ChangeTest::Always,
    .mirror = &LooperSettings::AgingActive,
    .set = [](P& p, std::int64_t v) { p.setAgingActive(v != 0); },
};
// 10 is no aging, 11 follows the expression pedal; setting it switches aging on or off.
constinit const PresetSetting AgingUIValue{
    .name = "agingUIValue",
    .label = "Aging Value",
    .field = SH::AgingUIValue,
    .attribute = &P::agingUIValue,
    .range = {0, 11},
    .change = ChangeTest::Always,
    .load = LoadRule::WhenAgingActive,
    .mirror = &LooperSettings::AgingUIValue,
    .set = [](P& p, std::int64_t v) { p.setAgingUIValue(v); },
};
// Without a vocabulary, describe falls back on the attribute's type and words this bool as On or
// Off.
constinit const PresetSetting ClickKill{
    .name = "ClickKill",
    .label = "Click Kill",
    .field = SH::ClickKill,
    .attribute = &P::ClickKill,
    .range = SWITCH,
    .mirror = &LooperSettings::ClickKill,
    .signal = &P::clickChanged,
    .set = [](P& p, std::int64_t v) { p.setClick(v != 0); },
};
// Shares its word list with the varispeed map below, so a change to ExpMappings alters the range
// and wording of both.
constinit const PresetSetting ExpMap{
    .name = "ExpMap",
    .label = "Expression Map",
    .field = SH::ExpMap,
    .attribute = &P::ExpMap,
    .range = indexOf(T::ExpMappings),
    .vocabulary = T::ExpMappings,
    .mirror = &LooperSettings::ExpMap,
    .signal = &P::expMapChanged,
    .set = [](P& p, std::int64_t v) { p.setExpMap(static_cast<int>(v)); },
};
// Has its own header field, attribute and signal; it has only the word list in common with ExpMap.
constinit const PresetSetting VarExpMap{
    .name = "VarExpMap",
    .label = "Varispeed Expression Map",
    .field = SH::VarExpMap,
    .attribute = &P::VarExpMap,
    .range = indexOf(T::ExpMappings),
    .vocabulary = T::ExpMappings,
    .mirror = &LooperSettings::VarExpMap,
    .signal = &P::varExpMapChanged,
    .set = [](P& p, std::int64_t v) { p.setVarExpMap(static_cast<int>(v)); },
};
// Its global twin is a group-A setting: changing preset 0's leaves the blank canvas unsaved.
constinit const PresetSetting RateMap{
    .name = "RateMap",
    .label = "Base Sample Rate",
    .field = SH::BaseSampleRate,
    .attribute = &P::RateMap,
    .range = indexOf(T::RateMappings),
    .vocabulary = T::RateMappings,
    .load = LoadRule::InRange,
    .mirror = &LooperSettings::RateMap,
    .signal = &P::rateChanged,
    .set = [](P& p, std::int64_t v) { p.setRateMap(static_cast<int>(v)); },
};
// The range and vocabulary apply to the index, while the header and the mirror hold one more:
// index 0 is stored as 1. A stored 0 would convert to -1, which describe shows as "?". A forced
// call rewrites the header even when the index is unchanged.
constinit const PresetSetting Interval{
    .name = "Interval",
    .label = "Rate Interval",
    .field = SH::RateInterval,
    .attribute = &P::Interval,
    .range = indexOf(T::RateIntervals),
    .vocabulary = T::RateIntervals,
    .stored = StoredAs::PlusOne,
    .change = ChangeTest::DiffersOrForced,
    .mirror = &LooperSettings::RateInterval,
    .signal = &P::intervalChanged,
    .set = [](P& p, std::int64_t v) { p.setInterval(static_cast<int>(v)); },
};
// The attribute is a beat code, but the range and the setter use note values: note 4 becomes code
// 1, and settingValue turns 1 back into 4. Compare a value with this range only after that
// conversion. Changing the beat also rewrites the measures, because their tick count depends on
// it.
constinit const PresetSetting PrimaryBeat{
    .name = "PrimaryBeat",
    .label = "Primary Beat",
    .field = SH::MidiPrimaryBeat,
    .attribute = &P::PrimaryBeat,
    .range = {NOTE_MIN, NOTE_MAX},
    .argument = SetterTakes::NoteValue,
    .change = ChangeTest::DiffersOrForced,
    .mirror = &LooperSettings::MidiPrimaryBeat,
    .signal = &P::primaryBeatChanged,
    .set = [](P& p, std::int64_t v) { p.setPrimaryBeat(v); },
};
// A change makes setBeatsIn write the measures again with force, as their number stays the same
// while the ticks do not: 2 measures at beat code 1 go from 192 ticks with 4 beats to 144 with 3.
constinit const PresetSetting BeatsIn{
    .name = "BeatsIn",
    .label = "Beats",
    .field = SH::MidiBeatsPerMeasure,
    .attribute = &P::BeatsIn,
    .range = {BEATS_MIN, BEATS_MAX},
    .mirror = &LooperSettings::MidiBeatsPerMeasure,
    .signal = &P::beatsInChanged,
    .set = [](P& p, std::int64_t v) { p.setBeatsIn(v); },
};
// Stored as MIDI clock ticks, so it follows the time signature above it.
constinit const PresetSetting MeasuresIn{
    .name = "MeasuresIn",
    .label = "Measures",
    .field = SH::MidiTicksPerLoop,
    .attribute = &P::MeasuresIn,
    .range = {MEASURES_MIN, MEASURES_MAX},
    .stored = StoredAs::Ticks,
    .change = ChangeTest::DiffersOrForced,
    .signal = &P::measuresInChanged,
    .set = [](P& p, std::int64_t v) { p.setMeasuresIn(v); },
};
// The setter takes one more than the attribute holds, and the range is in the setter's terms: 1 to
// 4294967296 becomes 0 to 4294967295, which fits an unsigned 32-bit number. describe and
// settingValue add the one back.
constinit const PresetSetting FadeLength{
    .name = "FadeLength",
    .label = "Fade Length",
    .field = SH::FadeLength,
    .attribute = &P::FadeLength,
    .range = {1, 4294967296},
    .argument = SetterTakes::StoredPlusOne,
    .change = ChangeTest::DiffersOrForced,
    .mirror = &LooperSettings::FadeLength,
    .set = [](P& p, std::int64_t v) { p.setFadeLength(v); },
};
// Names neither a mirror nor a signal, so writing this row changes no global setting and emits
// nothing.
constinit const PresetSetting VarispeedSettingsValid{
    .name = "VarispeedSettingsValid",
    .label = "VarispeedSettingsValid",
    .field = SH::VarispeedSettingsValid,
    .attribute = &P::VarispeedSettingsValid,
    .range = SWITCH,
    .change = ChangeTest::Always,
    .set =
        [](P& p, std::int64_t v) {
            // Setting and clearing are separate methods without an argument, so the number is
            // turned into a choice between them here.
            if (v != 0)
                p.setVarispeedSettingsValid();
            else
                p.clearVarispeedSettingsValid();
        },
};
// The number in the name is one above the loop index: this row is loop index 0. The index stands
// both in the attribute and in the setter call, and the two must agree, or a value would be read
// from one loop and written to the other.
constinit const PresetSetting VarispeedExp1{
    .name = "VarispeedExp1",
    .label = "VarispeedExp1",
    .field = SH::VarispeedExp1,
    .attribute = LoopValue{&P::VarispeedExp, 0},
    .range = SIGNED_WORD,
    .set = [](P& p, std::int64_t v) { p.setVarispeedExp(v, 0); },
};
// Loop index 1 of the same member as the row above, with a header field of its own.
constinit const PresetSetting VarispeedExp2{
    .name = "VarispeedExp2",
    .label = "VarispeedExp2",
    .field = SH::VarispeedExp2,
    .attribute = LoopValue{&P::VarispeedExp, 1},
    .range = SIGNED_WORD,
    .set = [](P& p, std::int64_t v) { p.setVarispeedExp(v, 1); },
};
// Uses the VarispeedNote member and its setter; the value comes first and the loop index second,
// as for VarispeedExp.
constinit const PresetSetting VarispeedNote1{
    .name = "VarispeedNote1",
    .label = "VarispeedNote1",
    .field = SH::VarispeedNote1,
    .attribute = LoopValue{&P::VarispeedNote, 0},
    .range = SIGNED_WORD,
    .set = [](P& p, std::int64_t v) { p.setVarispeedNote(v, 0); },
};
// The second loop's note, at index 1 in both the attribute and the setter call.
constinit const PresetSetting VarispeedNote2{
    .name = "VarispeedNote2",
    .label = "VarispeedNote2",
    .field = SH::VarispeedNote2,
    .attribute = LoopValue{&P::VarispeedNote, 1},
    .range = SIGNED_WORD,
    .set = [](P& p, std::int64_t v) { p.setVarispeedNote(v, 1); },
};
// Kept by the pedal; the editor reads them and writes them back as they were.
constinit const PresetSetting ReverseMap{
    .name = "ReverseMap",
    .label = "Reverse Map",
    .field = SH::ReverseMap,
    .attribute = {},
    .range = {0, 3},
};
// With an empty attribute, attributeValue reads the number from the slot header and storeSetting
// skips the row. With no setter, changeSetting throws.
constinit const PresetSetting FullVarispeedDefaultNote{
    .name = "FullVarispeedDefaultNote",
    .label = "Full Varispeed Default Note",
    .field = SH::FullVarispeedDefaultNote,
    .attribute = {},
    .range = {0, 31},
};

// Lists the rows for code that walks all settings; a new row has to be added here too. The order
// matters when rows are loaded in sequence: AgingActive stands before AgingUIValue, whose load
// rule reads it, and PrimaryBeat and BeatsIn stand before MeasuresIn, which is worked out from
// them.
std::span<const PresetSetting* const> all() {
    // Static, because the returned span only points at the array: an ordinary local one would be
    // gone once the function returns.
    static constexpr const PresetSetting* ROWS[]{
        &StopMode,       &ArmMode,       &SyncEnabled,
        &Multiplier,     &SeriesMode,    &SplitMode,
        &AgingActive,    &AgingUIValue,  &ClickKill,
        &ExpMap,         &VarExpMap,     &RateMap,
        &Interval,       &PrimaryBeat,   &BeatsIn,
        &MeasuresIn,     &FadeLength,    &VarispeedSettingsValid,
        &VarispeedExp1,  &VarispeedExp2, &VarispeedNote1,
        &VarispeedNote2, &ReverseMap,    &FullVarispeedDefaultNote,
    };
    return ROWS;
}

} // namespace PresetSettings
