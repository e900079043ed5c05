// SPDX-License-Identifier: GPL-3.0-or-later
// The declarations of the looper partition's blocks: each one table of (name, type) pairs,
// closed by its checksum word. Offsets follow from the order; nothing is counted by hand.
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/LooperFormatConstants.h"

namespace DiskSectorLayout {
namespace {

// Describes the byte layout of three blocks on the card, the superblock, the slot table and a slot
// header, and the bit layout of the option words that go with them. The public accessors build
// their description on the first call in a function-local static and then hand out that same const
// object by reference, so a caller may hold on to it while the program runs. Small structures are
// built first and shared by pointer inside larger ones. Entry order is the order on disk, so
// inserting, removing or moving one shifts what follows and no longer matches cards already
// written.
TreeElement code(const char* c) {
    return std::string(c);
}

// One entry of the slot table.
std::shared_ptr<const TreeStruct> slotPointer() {
    // The slot entries share this one definition. Its two words make 8 bytes, which is the stride
    // of the slot table, so a third field here would move every later slot.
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
    // The widths add up to 32 and fill the word exactly, so a new option has to take its bits from
    // an existing one. A field's place is the sum of the widths before it: StopMode follows five
    // single bits and therefore takes bits 5 and 6, counted from the first field.
    static const BitVectorType type("BootOptions", {{"Mix", 1},
                                                    {"RemoteStutter", 1},
                                                    {"AUTOZero", 1},
                                                    {"KErase", 1},
                                                    {"IgnoreMIDI", 1},
                                                    {"StopMode", 2},
                                                    {"ArmMode", 1},
                                                    {"SplitMode", 1},
                                                    {"SeriesMode", 1},
                                                    {"SyncEnabled", 1},
                                                    {"SlotValid", 1},
                                                    {"AgingActive", 1},
                                                    {"ClickKill", 1},
                                                    {"VarExpMap", 2},
                                                    {"ExpMap", 2},
                                                    {"RateInterval", 4},
                                                    {"MidiPrimaryBeat", 2},
                                                    {"acceptProgramChange", 1, INVERTED},
                                                    {"ColorBlindMode", 1},
                                                    {"MidiStartRec", 1},
                                                    {"MidiStartPlay", 1, INVERTED},
                                                    {"MidiStopActive", 1, INVERTED},
                                                    {"RateMap", 2},
                                                    {"SyncOD", 1}});
    return type;
}

const BitVectorType& BootOptions2Type() {
    // The bits above these two have no meaning here and travel unchanged.
    static const BitVectorType type("BootOptions2", {{"IgnoreMIDIClock", 1}, {"EraseOther", 1}});
    return type;
}

// LooperName starts at byte 20, after five 4-byte fields, and its 16 bytes put BootOptions at 36
// and CheckSum at 72. superBlockFault looks up header and DiskFormatVersion by these names, so
// renaming a field here also means changing its readers.
const ChecksumBlock& superBlockFormat() {
    static const ChecksumBlock block("SuperBlock",
                                     TreeStruct("SDSuperBlock", {{"header", code("4s")},
                                                                 {"BoardType", code("4s")},
                                                                 {"VersionNum", code("I")},
                                                                 {"Spacer", code("I")},
                                                                 {"DiskFormatVersion", code("I")},
                                                                 {"LooperName", code("16s")},
                                                                 {"BootOptions", code("I")},
                                                                 {"MIDIChannel", code("I")},
                                                                 {"AgingUIValue", code("I")},
                                                                 {"Multiplier", code("I")},
                                                                 {"MidiBeatsPerMeasure", code("I")},
                                                                 {"ErrorCode", code("I")},
                                                                 {"MirrorShuffle", code("I")},
                                                                 {"BootOptions2", code("I")},
                                                                 {"FadeLength", code("I")},
                                                                 {"CheckSum", ClosingChecksum{}}}));
    return block;
}

const ChecksumBlock& slotsInfoFormat() {
    // The lambda is called on the spot, so the field list can be built in a loop and the finished
    // block can still be a const static.
    static const ChecksumBlock block("SlotsInfoBlock", [] {
        std::vector<TreeField> fields{{"header", code("4s")}};
        // Entries are named Slot0, Slot1 and so on and follow the 4-byte header, so entry k begins
        // at byte 4 + 8 * k; Slot2, for instance, is at byte 20.
        for (int k = 0; k < SLOT_TABLE_ENTRIES; ++k)
            fields.push_back({"Slot" + std::to_string(k), slotPointer()});
        // It has to be added after the loop, since the checksum closes the block. It is spelled
        // Checksum here and in the slot header, but CheckSum in the superblock.
        fields.push_back({"Checksum", ClosingChecksum{}});
        return TreeStruct("T_SDSlotsInfoBlock", std::move(fields));
    }());
    return block;
}

// Carries only the structure's name and field names, taken from the table's own definition so that
// the two cannot drift apart. The reference is const: copy it before filling in values.
const NamedItems& SDSlotPointer() {
    static const NamedItems prototype(slotPointer()->name(), slotPointer()->fieldNames());
    return prototype;
}

// These widths add up to 30, which leaves two bits of a 32-bit word unnamed. Fields shared with
// BootOptions sit elsewhere: StopMode begins at bit 0 here and at bit 5 there, so masks cannot be
// carried from one word to the other.
const BitVectorType& FlagsType() {
    static const BitVectorType type("Flags", {{"StopMode", 2},
                                              {"ArmMode", 1},
                                              {"SplitMode", 1},
                                              {"SeriesMode", 1},
                                              {"SyncEnabled", 1},
                                              {"AudioRec", 1},
                                              {"SlotValid", 1},
                                              {"ActiveLoop", 1},
                                              {"AgingActive", 1},
                                              {"ClickKill", 1},
                                              {"VarExpMap", 2},
                                              {"ExpMap", 2},
                                              {"BaseSampleRate", 2},
                                              {"RateInterval", 4},
                                              {"ReverseMap", 2},
                                              {"MidiPrimaryBeat", 2},
                                              {"FullVarispeedDefaultNote", 5}});
    return type;
}

const ChecksumBlock& slotHeaderFormat() {
    // Built from the inside out, because an outer structure needs the shared pointer of the inner
    // one before it can name it.
    static const ChecksumBlock block("SlotHeader", [] {
        auto layerInfo =
            TreeStructType("T_LayerSavedInfo", {{"AbsMaxVal", code("I")}}).makeShared();
        auto savedLayers =
            TreeStructType("T_SavedLayers",
                           {{"Base", layerInfo}, {"Overdub", layerInfo}, {"BaseBackup", layerInfo}})
                .makeShared();
        // One loop takes 24 bytes: three words and the three one-word layer records.
        // getBaseAddress reads Length as a count of audio words and BasePosition as a layer number
        // from 1 to 3, with 0 in either meaning that there is no base.
        auto loopData = TreeStructType("T_LoopData", {{"Length", code("I")},
                                                      {"KnobVolume", code("I")},
                                                      {"BasePosition", code("I")},
                                                      {"Data", savedLayers}})
                            .makeShared();
        // The order matters because getBaseAddress picks the record by index, loop number minus
        // one: loop 2 is Second, 24 bytes after First.
        auto loops = TreeStructType("T_LoopDataArray", {{"First", loopData}, {"Second", loopData}})
                         .makeShared();
        // Flags is a bit vector inside the record, whereas the superblock keeps its option words
        // as plain numbers. The four varispeed exponents and notes are signed; read as I, a stored
        // -1 would come back as 4294967295.
        return TreeStruct("T_SDSlotHeader", {{"HEAD", code("4s")},
                                             {"MBLength", code("I")},
                                             {"ThisAddress", code("I")},
                                             {"Flags", FlagsType().makeInstance()},
                                             {"Multiplier", code("I")},
                                             {"Loop", loops},
                                             {"StartedAs", code("I")},
                                             {"SlotName", code("16s")},
                                             {"AgingUIValue", code("I")},
                                             {"MidiTicksPerLoop", code("I")},
                                             {"MidiBeatsPerMeasure", code("I")},
                                             {"VarispeedExp1", code("i")},
                                             {"VarispeedExp2", code("i")},
                                             {"VarispeedNote1", code("i")},
                                             {"VarispeedNote2", code("i")},
                                             {"VarispeedSettingsValid", code("I")},
                                             {"PrevLoop1FileSize", code("I")},
                                             {"PrevLoop2FileSize", code("I")},
                                             {"FadeLength", code("I")},
                                             {"Checksum", ClosingChecksum{}}});
    }());
    return block;
}

} // namespace DiskSectorLayout
