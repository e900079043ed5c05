// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/BitVector.h"
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/NamedItems.h"

#include <cstdint>

// Typed handles on the fields of the superblock and of a slot header that hold settings. Each
// name is written here once: the layouts in DiskSectorTables.cpp are declared with these
// handles' names, and code that reads or writes a setting reaches its field through them.

// A whole number field of a block's record.
class WholeField {
  public:
    constexpr explicit WholeField(const char* name) : name_(name) {}
    constexpr const char* name() const { return name_; }

    std::int64_t get(const NamedItems& record) const { return record[name_].toInt(); }
    void set(NamedItems& record, std::int64_t value) const { record[name_] = value; }

  private:
    const char* name_;
};

// A bit field of one of a record's words: the slot header's Flags (a bit vector in the record)
// or a superblock option word (a plain number in the record, decoded by its declaration).
class BitsField {
  public:
    using Declaration = const BitVectorType& (*)();
    constexpr BitsField(WholeField word, Declaration declaration, const char* name)
        : word_(word), declaration_(declaration), name_(name) {}
    constexpr const char* name() const { return name_; }
    constexpr WholeField word() const { return word_; }
    unsigned width() const;

    // The setting's value: an inverted bit reads 1 while it is 0.
    std::int64_t get(const NamedItems& record) const;
    // BitfieldValueError, and the record unchanged, for a value that does not fit the field.
    void set(NamedItems& record, std::int64_t value) const;
    // Never refuses: the value's low bits, as many as the field is wide (for an inverted bit
    // the complement of the lowest).
    void putLowBits(NamedItems& record, std::int64_t value) const;

  private:
    BitVector wordOf(const NamedItems& record) const;
    void putWord(NamedItems& record, const BitVector& word) const;

    WholeField word_;
    Declaration declaration_;
    const char* name_;
};

// The superblock's settings: whole fields and the bits of its two option words.
namespace SuperBlockFields {
inline constexpr WholeField VersionNum{"VersionNum"};
inline constexpr WholeField BootOptions{"BootOptions"};
inline constexpr WholeField MIDIChannel{"MIDIChannel"};
inline constexpr WholeField AgingUIValue{"AgingUIValue"};
inline constexpr WholeField Multiplier{"Multiplier"};
inline constexpr WholeField MidiBeatsPerMeasure{"MidiBeatsPerMeasure"};
inline constexpr WholeField ErrorCode{"ErrorCode"};
inline constexpr WholeField MirrorShuffle{"MirrorShuffle"};
inline constexpr WholeField BootOptions2{"BootOptions2"};
inline constexpr WholeField FadeLength{"FadeLength"};

namespace detail {
constexpr BitsField boot(const char* name) {
    return {BootOptions, &DiskSectorLayout::BootOptionsType, name};
}
constexpr BitsField boot2(const char* name) {
    return {BootOptions2, &DiskSectorLayout::BootOptions2Type, name};
}
} // namespace detail

// BootOptions, from bit 0 up.
inline constexpr BitsField Mix = detail::boot("Mix");
inline constexpr BitsField RemoteStutter = detail::boot("RemoteStutter");
inline constexpr BitsField AUTOZero = detail::boot("AUTOZero");
inline constexpr BitsField KErase = detail::boot("KErase");
inline constexpr BitsField IgnoreMIDI = detail::boot("IgnoreMIDI");
inline constexpr BitsField StopMode = detail::boot("StopMode");
inline constexpr BitsField ArmMode = detail::boot("ArmMode");
inline constexpr BitsField SplitMode = detail::boot("SplitMode");
inline constexpr BitsField SeriesMode = detail::boot("SeriesMode");
inline constexpr BitsField SyncEnabled = detail::boot("SyncEnabled");
inline constexpr BitsField SlotValid = detail::boot("SlotValid");
inline constexpr BitsField AgingActive = detail::boot("AgingActive");
inline constexpr BitsField ClickKill = detail::boot("ClickKill");
inline constexpr BitsField VarExpMap = detail::boot("VarExpMap");
inline constexpr BitsField ExpMap = detail::boot("ExpMap");
inline constexpr BitsField RateInterval = detail::boot("RateInterval");
inline constexpr BitsField MidiPrimaryBeat = detail::boot("MidiPrimaryBeat");
inline constexpr BitsField acceptProgramChange = detail::boot("acceptProgramChange");
inline constexpr BitsField ColorBlindMode = detail::boot("ColorBlindMode");
inline constexpr BitsField MidiStartRec = detail::boot("MidiStartRec");
inline constexpr BitsField MidiStartPlay = detail::boot("MidiStartPlay");
inline constexpr BitsField MidiStopActive = detail::boot("MidiStopActive");
inline constexpr BitsField RateMap = detail::boot("RateMap");
inline constexpr BitsField SyncOD = detail::boot("SyncOD");
// BootOptions2; its other bits have no meaning here and travel unchanged.
inline constexpr BitsField IgnoreMIDIClock = detail::boot2("IgnoreMIDIClock");
inline constexpr BitsField EraseOther = detail::boot2("EraseOther");
} // namespace SuperBlockFields

// A slot header's settings and the loop state that the model writes.
namespace SlotHeaderFields {
inline constexpr WholeField Flags{"Flags"};
inline constexpr WholeField Multiplier{"Multiplier"};
inline constexpr WholeField SlotName{"SlotName"};
inline constexpr WholeField AgingUIValue{"AgingUIValue"};
inline constexpr WholeField MidiTicksPerLoop{"MidiTicksPerLoop"};
inline constexpr WholeField MidiBeatsPerMeasure{"MidiBeatsPerMeasure"};
inline constexpr WholeField VarispeedExp1{"VarispeedExp1"};
inline constexpr WholeField VarispeedExp2{"VarispeedExp2"};
inline constexpr WholeField VarispeedNote1{"VarispeedNote1"};
inline constexpr WholeField VarispeedNote2{"VarispeedNote2"};
inline constexpr WholeField VarispeedSettingsValid{"VarispeedSettingsValid"};
inline constexpr WholeField PrevLoop1FileSize{"PrevLoop1FileSize"};
inline constexpr WholeField PrevLoop2FileSize{"PrevLoop2FileSize"};
inline constexpr WholeField FadeLength{"FadeLength"};

namespace detail {
constexpr BitsField flag(const char* name) {
    return {Flags, &DiskSectorLayout::FlagsType, name};
}
} // namespace detail

// Flags, from bit 0 up.
inline constexpr BitsField StopMode = detail::flag("StopMode");
inline constexpr BitsField ArmMode = detail::flag("ArmMode");
inline constexpr BitsField SplitMode = detail::flag("SplitMode");
inline constexpr BitsField SeriesMode = detail::flag("SeriesMode");
inline constexpr BitsField SyncEnabled = detail::flag("SyncEnabled");
inline constexpr BitsField AudioRec = detail::flag("AudioRec");
inline constexpr BitsField SlotValid = detail::flag("SlotValid");
inline constexpr BitsField ActiveLoop = detail::flag("ActiveLoop");
inline constexpr BitsField AgingActive = detail::flag("AgingActive");
inline constexpr BitsField ClickKill = detail::flag("ClickKill");
inline constexpr BitsField VarExpMap = detail::flag("VarExpMap");
inline constexpr BitsField ExpMap = detail::flag("ExpMap");
inline constexpr BitsField BaseSampleRate = detail::flag("BaseSampleRate");
inline constexpr BitsField RateInterval = detail::flag("RateInterval");
inline constexpr BitsField ReverseMap = detail::flag("ReverseMap");
inline constexpr BitsField MidiPrimaryBeat = detail::flag("MidiPrimaryBeat");
inline constexpr BitsField FullVarispeedDefaultNote = detail::flag("FullVarispeedDefaultNote");
} // namespace SlotHeaderFields
