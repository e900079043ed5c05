// SPDX-License-Identifier: GPL-3.0-or-later
// A preset's settings through their rows: the attribute as a number, its stored form in the
// slot header and back, and the value as its setter takes it.
#include "model/Preset.h"

#include <stdexcept>

namespace {

// Reads a setting's raw stored number from a header record, before any conversion to the
// attribute's form. A row whose field is of neither kind reads as 0.
std::int64_t fieldValue(const SettingField& field, const NamedItems& record) {
    if (const auto* whole = std::get_if<WholeField>(&field))
        return whole->get(record);
    if (const auto* bits = std::get_if<BitsField>(&field))
        return bits->get(record);
    return 0;
}

// A field of neither kind is skipped without an error, matching the 0 that fieldValue gives for
// it.
void putField(const SettingField& field, NamedItems& record, std::int64_t value) {
    if (const auto* whole = std::get_if<WholeField>(&field))
        whole->set(record, value);
    else if (const auto* bits = std::get_if<BitsField>(&field))
        bits->set(record, value);
}

std::string onOff(bool value) {
    return value ? "On" : "Off";
}

} // namespace

// Gives any kind of attribute as one 64-bit number, so that change tests, storing and wording need
// not know its type. std::visit picks the overload by the type of the member pointer.
std::int64_t Preset::attributeValue(const PresetSetting& setting) const {
    struct Read {
        const Preset& p;
        std::int64_t operator()(std::monostate) const { return 0; }
        std::int64_t operator()(int Preset::*a) const { return p.*a; }
        std::int64_t operator()(bool Preset::*a) const { return p.*a ? 1 : 0; }
        std::int64_t operator()(std::int64_t Preset::*a) const { return p.*a; }
        std::int64_t operator()(LoopValue a) const { return (p.*a.values)[a.loop]; }
    };
    // Such a row has no copy in the preset: its value comes straight from the slot header, or is 0
    // when no header is held.
    if (std::holds_alternative<std::monostate>(setting.attribute))
        return slotData ? fieldValue(setting.field, *slotData) : 0;
    return std::visit(Read{*this}, setting.attribute);
}

// The reverse of attributeValue, in memory alone: no header write and no signal. For a bool
// attribute, any value but 0 means on.
void Preset::assign(const PresetSetting& setting, std::int64_t value) {
    struct Write {
        Preset& p;
        std::int64_t value;
        void operator()(std::monostate) const {}
        void operator()(int Preset::*a) const { p.*a = static_cast<int>(value); }
        void operator()(bool Preset::*a) const { p.*a = value != 0; }
        void operator()(std::int64_t Preset::*a) const { p.*a = value; }
        void operator()(LoopValue a) const { (p.*a.values)[a.loop] = value; }
    };
    std::visit(Write{*this, value}, setting.attribute);
}

// Converts the attribute to the number the header holds; takeStoredValue is the way back.
// `writeBack` matters to the Factor case alone.
std::int64_t Preset::storedForm(const PresetSetting& setting, bool writeBack) const {
    const std::int64_t value = attributeValue(setting);
    switch (setting.stored) {
    case StoredAs::Same:
        return value;
    case StoredAs::PlusOne:
        return value + 1;
    case StoredAs::Factor:
        // A write-back keeps a stored factor that reads as the same entry: 5 has none of its
        // own and would otherwise become 6, which lays the slot's layers out anew.
        if (writeBack && slotData) {
            const std::int64_t onRecord = fieldValue(setting.field, *slotData);
            if (multiplierIndexForFactor(onRecord) == value)
                return onRecord;
        }
        // Index 2 is stored as factor 3 and index 4 as factor 6.
        return factorForMultiplierIndex(static_cast<int>(value));
    case StoredAs::Ticks:
        // Computed from the three time signature attributes, not from `value`: 2 measures of 4
        // beats with beat code 1 (24 ticks each) give 192.
        return MeasuresIn * BeatsIn * ticksPerBeat(PrimaryBeat);
    }
    return value;
}

// Updates the header record in memory; writeSetting calls commit() afterwards. Rows without an
// attribute are left alone, since their value already lives in that record.
void Preset::storeSetting(const PresetSetting& setting, bool writeBack) {
    if (!slotData || std::holds_alternative<std::monostate>(setting.attribute))
        return;
    const std::int64_t stored = storedForm(setting, writeBack);
    // MidiTicks is the preset's own copy of the tick count and must stay equal to the header's.
    if (setting.stored == StoredAs::Ticks)
        MidiTicks = stored;
    putField(setting.field, *slotData, stored);
}

void Preset::takeStoredValue(const PresetSetting& setting, std::int64_t stored) {
    switch (setting.stored) {
    case StoredAs::Same:
        assign(setting, stored);
        break;
    case StoredAs::PlusOne:
        assign(setting, stored - 1);
        break;
    case StoredAs::Factor:
        assign(setting, multiplierIndexForFactor(stored));
        break;
    case StoredAs::Ticks: {
        // Without beats the measures cannot be told from the ticks: they stay as they were.
        MidiTicks = stored;
        // The beats and the beat code must be loaded before the measures. With 4 beats of 24
        // ticks, 192 gives 2 measures; the division drops a remainder, so 200 gives 2 as well.
        const std::int64_t ticksPerMeasure = BeatsIn * ticksPerBeat(PrimaryBeat);
        // The product is also 0 for a beat code outside 0 to 5, where ticksPerBeat returns 0.
        if (BeatsIn != 0 && ticksPerMeasure != 0)
            MeasuresIn = MidiTicks / ticksPerMeasure;
        break;
    }
    }
}

void Preset::loadSetting(const PresetSetting& setting, const NamedItems& header) {
    if (std::holds_alternative<std::monostate>(setting.attribute))
        return; // read from the record when asked
    const std::int64_t stored = fieldValue(setting.field, header);
    switch (setting.load) {
    case LoadRule::Plain:
        takeStoredValue(setting, stored);
        break;
    case LoadRule::InRange:
        // The range is compared with the stored number, before conversion. A number outside it
        // leaves the attribute as it was.
        if (stored >= setting.range.min && stored <= setting.range.max)
            takeStoredValue(setting, stored);
        break;
    case LoadRule::WhenAgingActive:
        // agingActive must already be loaded here. While aging is off, the number in the header is
        // passed over for NO_AGING.
        takeStoredValue(setting, agingActive ? stored : NO_AGING);
        break;
    }
}

std::string Preset::describe(const PresetSetting& setting) const {
    const std::int64_t value = attributeValue(setting);
    // An index outside the vocabulary, such as one from an unexpected header value, is shown as
    // "?" and not used to index the list.
    if (!setting.vocabulary.empty())
        return value >= 0 && value < static_cast<std::int64_t>(setting.vocabulary.size())
                   ? setting.vocabulary[static_cast<std::size_t>(value)]
                   : "?";
    if (std::holds_alternative<bool Preset::*>(setting.attribute))
        return onOff(value != 0);
    return std::to_string(setting.argument == SetterTakes::StoredPlusOne ? value + 1 : value);
}

// Gives the value in the form changeSetting expects, so a value read here can be handed back to
// the setter.
std::int64_t Preset::settingValue(const PresetSetting& setting) const {
    const std::int64_t value = attributeValue(setting);
    switch (setting.argument) {
    case SetterTakes::Attribute:
        break;
    case SetterTakes::NoteValue:
        // Undoes beatCodeForNote: code 1 gives 1 << 2, the note value 4. The code must be at least
        // -1, or the shift count would be negative.
        return std::int64_t{1} << (value + 1);
    case SetterTakes::StoredPlusOne:
        return value + 1;
    }
    return value;
}

// Passes the value to the row's setter without a range check of its own. Rows without a setter
// throw.
void Preset::changeSetting(const PresetSetting& setting, std::int64_t value) {
    if (!setting.set)
        throw std::logic_error(std::string("The setting ") + setting.name + " is only read");
    setting.set(*this, value);
}
