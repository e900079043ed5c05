// SPDX-License-Identifier: GPL-3.0-or-later
// The declarations of the looper partition's blocks: each one table of (name, type) pairs,
// closed by its checksum word. Offsets follow from the order; nothing is counted by hand.
#include "DiskIO/format/DiskSectorFields.h"
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/LooperFormatConstants.h"

namespace DiskSectorLayout {
namespace {

namespace SB = SuperBlockFields;
namespace SH = SlotHeaderFields;

// Declares the byte layout of the superblock, slot table and slot header, and the bit layout of
// their option words. The order of the entries is the format: moving, adding or resizing one
// shifts those after it. Names shared with the setting handles come from DiskSectorFields.h, so a
// handle and its field cannot drift apart. Each declaration is a static inside its function, built
// on the first call and shared from then on, so the declarations can use one another whatever the
// order in which files are initialised.
TreeElement code(const char* c) {
    return std::string(c);
}

// One entry of the slot table.
std::shared_ptr<const TreeStruct> slotPointer() {
    // One description serves every pair of the slot table and also gives SDSlotPointer its field
    // names. It is two 4-byte words, 8 bytes in all.
    static const auto pointer =
        TreeStructType("SDSlotPointer", {{"SizeInMB", code("I")}, {"FirstSector", code("I")}})
            .makeShared();
    return pointer;
}

} // namespace

// The superblock's option words are plain words of its record (what the tools print); these
// declarations read and write their bits. Inverted switches are on while their bit is 0, so a
// freshly formatted card has them on.
const BitVectorType& BootOptionsType() {
    // Fields take their bits from bit 0 up, and the widths add up to exactly 32, so there is no
    // room for another. StopMode is bits 5 and 6, RateInterval bits 18 to 21, SyncOD bit 31. An
    // inverted field reads 1 from a zero word: setting acceptProgramChange to 0 is what sets bit
    // 24.
    static const BitVectorType type(SB::BootOptions.name(),
                                    {{SB::Mix.name(), 1},
                                     {SB::RemoteStutter.name(), 1},
                                     {SB::AUTOZero.name(), 1},
                                     {SB::KErase.name(), 1},
                                     {SB::IgnoreMIDI.name(), 1},
                                     {SB::StopMode.name(), 2},
                                     {SB::ArmMode.name(), 1},
                                     {SB::SplitMode.name(), 1},
                                     {SB::SeriesMode.name(), 1},
                                     {SB::SyncEnabled.name(), 1},
                                     {SB::SlotValid.name(), 1},
                                     {SB::AgingActive.name(), 1},
                                     {SB::ClickKill.name(), 1},
                                     {SB::VarExpMap.name(), 2},
                                     {SB::ExpMap.name(), 2},
                                     {SB::RateInterval.name(), 4},
                                     {SB::MidiPrimaryBeat.name(), 2},
                                     {SB::acceptProgramChange.name(), 1, INVERTED},
                                     {SB::ColorBlindMode.name(), 1},
                                     {SB::MidiStartRec.name(), 1},
                                     {SB::MidiStartPlay.name(), 1, INVERTED},
                                     {SB::MidiStopActive.name(), 1, INVERTED},
                                     {SB::RateMap.name(), 2},
                                     {SB::SyncOD.name(), 1}});
    return type;
}

const BitVectorType& BootOptions2Type() {
    // The bits above these two have no meaning here and travel unchanged.
    static const BitVectorType type(SB::BootOptions2.name(),
                                    {{SB::IgnoreMIDIClock.name(), 1}, {SB::EraseOther.name(), 1}});
    // IgnoreMIDIClock is bit 0 and EraseOther bit 1, so switching on EraseOther alone turns a word
    // of 0 into 2.
    return type;
}

const ChecksumBlock& superBlockFormat() {
    // The named fields before the checksum take 72 bytes: thirteen of 4 bytes, LooperName's 16,
    // and the checksum's own word is at byte 508. The option words are declared as plain "I"
    // numbers, which is why BitsField has to unpack them before it can reach a bit.
    static const ChecksumBlock block(
        "SuperBlock", TreeStruct("SDSuperBlock", {{"header", code("4s")},
                                                  {"BoardType", code("4s")},
                                                  {SB::VersionNum.name(), code("I")},
                                                  {"Spacer", code("I")},
                                                  {"DiskFormatVersion", code("I")},
                                                  {"LooperName", code("16s")},
                                                  {SB::BootOptions.name(), code("I")},
                                                  {SB::MIDIChannel.name(), code("I")},
                                                  {SB::AgingUIValue.name(), code("I")},
                                                  {SB::Multiplier.name(), code("I")},
                                                  {SB::MidiBeatsPerMeasure.name(), code("I")},
                                                  {SB::ErrorCode.name(), code("I")},
                                                  {SB::MirrorShuffle.name(), code("I")},
                                                  {SB::BootOptions2.name(), code("I")},
                                                  {SB::FadeLength.name(), code("I")},
                                                  {"CheckSum", ClosingChecksum{}}}));
    return block;
}

const ChecksumBlock& slotsInfoFormat() {
    static const ChecksumBlock block("SlotsInfoBlock", [] {
        std::vector<TreeField> fields{{"header", code("4s")}};
        // The pairs fill the sector exactly: 4 bytes of header and 63 pairs of 8 make 508, and the
        // checksum takes the last 4. Slot k becomes field 1 + k, the position that
        // decodeSlotsInfoBlock and reorderSlotsInfoBlock count on.
        for (int k = 0; k < SLOT_TABLE_ENTRIES; ++k)
            fields.push_back({"Slot" + std::to_string(k), slotPointer()});
        fields.push_back({"Checksum", ClosingChecksum{}});
        return TreeStruct("T_SDSlotsInfoBlock", std::move(fields));
    }());
    return block;
}

const NamedItems& SDSlotPointer() {
    // The names come from the table's own pair layout, so a record from makeSlotPointer has the
    // same fields as a decoded pair. Its values are given by position, so SizeInMB must stay
    // before FirstSector.
    static const NamedItems prototype(slotPointer()->name(), slotPointer()->fieldNames());
    return prototype;
}

const BitVectorType& FlagsType() {
    // Positions differ from those of the same names in BootOptions: StopMode is bits 0 and 1 here,
    // RateInterval bits 17 to 20. The widths add up to 30, leaving the two highest bits of a
    // 32-bit word unnamed. The flags that makeValidSlotHeader sets show the packing: bits 5, 7, 11
    // and 23, and 12 at bit 17, give 0x9808A0.
    static const BitVectorType type(SH::Flags.name(), {{SH::StopMode.name(), 2},
                                                       {SH::ArmMode.name(), 1},
                                                       {SH::SplitMode.name(), 1},
                                                       {SH::SeriesMode.name(), 1},
                                                       {SH::SyncEnabled.name(), 1},
                                                       {SH::AudioRec.name(), 1},
                                                       {SH::SlotValid.name(), 1},
                                                       {SH::ActiveLoop.name(), 1},
                                                       {SH::AgingActive.name(), 1},
                                                       {SH::ClickKill.name(), 1},
                                                       {SH::VarExpMap.name(), 2},
                                                       {SH::ExpMap.name(), 2},
                                                       {SH::BaseSampleRate.name(), 2},
                                                       {SH::RateInterval.name(), 4},
                                                       {SH::ReverseMap.name(), 2},
                                                       {SH::MidiPrimaryBeat.name(), 2},
                                                       {SH::FullVarispeedDefaultNote.name(), 5}});
    return type;
}

const ChecksumBlock& slotHeaderFormat() {
    static const ChecksumBlock block("SlotHeader", [] {
        // Nested structures are built from the inside out, since each one holds a pointer to those
        // it contains. Naming layerInfo three times shares the description, not the data: each use
        // takes its own 4 bytes in the block.
        auto layerInfo =
            TreeStructType("T_LayerSavedInfo", {{"AbsMaxVal", code("I")}}).makeShared();
        auto savedLayers =
            TreeStructType("T_SavedLayers",
                           {{"Base", layerInfo}, {"Overdub", layerInfo}, {"BaseBackup", layerInfo}})
                .makeShared();
        // One loop takes 24 bytes: three words of its own and one word for each of the three
        // layers. The two loops together take 48 bytes, so a word added here would move every
        // field after Loop by 8.
        auto loopData = TreeStructType("T_LoopData", {{"Length", code("I")},
                                                      {"KnobVolume", code("I")},
                                                      {"BasePosition", code("I")},
                                                      {"Data", savedLayers}})
                            .makeShared();
        auto loops = TreeStructType("T_LoopDataArray", {{"First", loopData}, {"Second", loopData}})
                         .makeShared();
        // Flags is declared by a bit vector instance, so the record holds it as bits and
        // makeValidSlotHeader can set its fields by name. The Varispeed expression and note fields
        // use the signed code "i" and can hold negative values, unlike the "I" words around them.
        // ClosingChecksum has to stay last, because the checksum covers the 508 bytes before it.
        return TreeStruct("T_SDSlotHeader", {{"HEAD", code("4s")},
                                             {"MBLength", code("I")},
                                             {"ThisAddress", code("I")},
                                             {SH::Flags.name(), FlagsType().makeInstance()},
                                             {SH::Multiplier.name(), code("I")},
                                             {"Loop", loops},
                                             {"StartedAs", code("I")},
                                             {SH::SlotName.name(), code("16s")},
                                             {SH::AgingUIValue.name(), code("I")},
                                             {SH::MidiTicksPerLoop.name(), code("I")},
                                             {SH::MidiBeatsPerMeasure.name(), code("I")},
                                             {SH::VarispeedExp1.name(), code("i")},
                                             {SH::VarispeedExp2.name(), code("i")},
                                             {SH::VarispeedNote1.name(), code("i")},
                                             {SH::VarispeedNote2.name(), code("i")},
                                             {SH::VarispeedSettingsValid.name(), code("I")},
                                             {SH::PrevLoop1FileSize.name(), code("I")},
                                             {SH::PrevLoop2FileSize.name(), code("I")},
                                             {SH::FadeLength.name(), code("I")},
                                             {"Checksum", ClosingChecksum{}}});
    }());
    return block;
}

} // namespace DiskSectorLayout
