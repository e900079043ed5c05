#include "DiskIO/format/DiskSectorLayout.h"

#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "DiskIO/format/StructLayout.h"
#include "DiskIO/system/Diagnostics.h"

namespace DiskSectorLayout {
namespace {

// Superblock: the 15 fields from byte 0, zero bytes up to 508, the checksum.
const std::vector<StructLayout::Item>& superBlockLayout() {
    static const auto layout = StructLayout::parse("4s4sIII16sIIIIIIIII436xI");
    return layout;
}

// Slot table: header, 63 pairs of u32 words (126 words), the checksum.
const std::vector<StructLayout::Item>& slotsInfoLayout() {
    static const auto layout = StructLayout::parse("4s127I");
    return layout;
}

Bytes withChecksum(Bytes block) {
    StructLayout::putU32(block.data() + CHECKSUM_OFFSET,
                         calcChecksum(ByteView(block).first(CHECKSUM_OFFSET)));
    return block;
}

TreeElement code(const char* c) {
    return std::string(c);
}

} // namespace

std::uint32_t calcChecksum(ByteView data) {
    std::uint32_t c1 = 0, c2 = 0;
    for (std::uint8_t b : data) {
        c1 = (c1 + b + 1) & 0xFFFF;
        c2 = (c2 + c1) & 0xFFFF;
    }
    return (c1 << 16) | c2;
}

void checkChecksum(ByteView data, std::uint32_t stored, const std::string& blockName) {
    const std::uint32_t computed = calcChecksum(data);
    if (computed != stored)
        throw ChecksumException(blockName, computed, stored);
}

void checkBlockChecksum(ByteView block, std::uint32_t stored, const std::string& blockName) {
    if (block.size() != SECTOR_SIZE)
        throw InvalidSector(blockName);
    checkChecksum(block.first(CHECKSUM_OFFSET), stored, blockName);
}

const NamedItems& SDSuperBlock() {
    static const NamedItems prototype(
        "SDSuperBlock",
        {"header", "BoardType", "VersionNum", "Spacer", "DiskFormatVersion", "LooperName",
         "BootOptions", "MIDIChannel", "AgingUIValue", "Multiplier", "MidiBeatsPerMeasure",
         "ErrorCode", "MirrorShuffle", "BootOptions2", "FadeLength", "CheckSum"});
    return prototype;
}

NamedItems parseSuperBlock(ByteView block) {
    if (block.size() != SECTOR_SIZE)
        throw InvalidSector("SuperBlock");
    NamedItems superBlock =
        SDSuperBlock().makeNewInstanceFromItems(StructLayout::unpack(superBlockLayout(), block));
    // Printed before the checksum test, so that a damaged superblock shows in the diagnostics.
    Diagnostics::out() << superBlock.toString() << std::endl;
    checkBlockChecksum(block, static_cast<std::uint32_t>(superBlock["CheckSum"].toInt()),
                       "SuperBlock");
    return superBlock;
}

Bytes convertSuperBlockToData(const NamedItems& superBlock) {
    return withChecksum(
        StructLayout::pack(superBlockLayout(), {superBlock.begin(), superBlock.end()}));
}

const NamedItems& SDSlotsInfoBlock() {
    static const NamedItems prototype("SDSlotsInfoBlock", {"header", "Slots"});
    return prototype;
}

const NamedItems& SDSlotPointer() {
    static const NamedItems prototype("SDSlotPointer", {"SizeInMB", "FirstSector"});
    return prototype;
}

NamedItems makeSlotPointer(std::int64_t sizeInMB, std::int64_t firstSector) {
    return SDSlotPointer().makeNewInstanceFromItems({sizeInMB, firstSector});
}

NamedItems parseSlotsInfoBlock(ByteView block) {
    if (block.size() != SECTOR_SIZE)
        throw InvalidSector("SlotsInfoBlock");
    const std::vector<Value> words = StructLayout::unpack(slotsInfoLayout(), block);
    checkBlockChecksum(block, static_cast<std::uint32_t>(words.back().toInt()), "SlotsInfoBlock");
    Value::List slots;
    for (int k = 0; k < SLOT_TABLE_LISTED; ++k) {
        const std::int64_t size = words[1 + 2 * k].toInt();
        const std::int64_t first = words[2 + 2 * k].toInt();
        if (size > 0 && first > 0)
            slots.emplace_back(makeSlotPointer(size, first));
    }
    return SDSlotsInfoBlock().makeNewInstanceFromItems({words[0], std::move(slots)});
}

Bytes convertSlotsInfoToData(const NamedItems& slotsInfo) {
    const Value::List& slots = slotsInfo["Slots"].list();
    if (slots.size() > SLOT_TABLE_ENTRIES)
        throw std::invalid_argument("The slot table holds at most " +
                                    std::to_string(SLOT_TABLE_ENTRIES) + " slots, not " +
                                    std::to_string(slots.size()));
    std::vector<Value> words{slotsInfo["header"]};
    for (const Value& slot : slots) {
        words.push_back(slot["SizeInMB"]);
        words.push_back(slot["FirstSector"]);
    }
    words.resize(StructLayout::itemCount(slotsInfoLayout()), Value(0)); // zero words, checksum
    return withChecksum(StructLayout::pack(slotsInfoLayout(), words));
}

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

const TreeStruct& T_SDSlotHeader() {
    static const TreeStruct header = [] {
        auto layerInfo =
            TreeStructType("T_LayerSavedInfo", {{"AbsMaxVal", code("I")}}).makeShared();
        auto savedLayers =
            TreeStructType("T_SavedLayers",
                           {{"Base", layerInfo}, {"Overdub", layerInfo}, {"BaseBackup", layerInfo}})
                .makeShared();
        auto loopData = TreeStructType("T_LoopData", {{"Length", code("I")},
                                                      {"KnobVolume", code("I")},
                                                      {"BasePosition", code("I")},
                                                      {"Data", savedLayers}})
                            .makeShared();
        auto loops = TreeStructType("T_LoopDataArray", {{"First", loopData}, {"Second", loopData}})
                         .makeShared();
        return TreeStructType("T_SDSlotHeader",
                              {{"HEAD", code("4s")},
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
                               {"FadeLength", code("I")}},
                              true)
            .makeInstance();
    }();
    return header;
}

NamedItems parseSlotHeaderBlock(ByteView block) {
    return T_SDSlotHeader().parseFromData(block);
}

Bytes convertSlotHeaderToData(const NamedItems& slotHeader) {
    Bytes block = T_SDSlotHeader().convertToData(slotHeader);
    if (block.size() != SECTOR_SIZE)
        throw InvalidSector("SlotHeader");
    return withChecksum(std::move(block));
}

NamedItems makeZeroedSuperBlock() {
    return SDSuperBlock().makeNewInstanceFromItems(
        StructLayout::unpack(superBlockLayout(), Bytes(SECTOR_SIZE, 0)));
}

NamedItems makeZeroedSlotHeader() {
    return parseSlotHeaderBlock(Bytes(SECTOR_SIZE, 0));
}

NamedItems makeValidSuperBlock(std::int64_t versionNum) {
    NamedItems sb = makeZeroedSuperBlock();
    sb["header"] = std::string(SUPERBLOCK_MAGIC);
    sb["BoardType"] = "SPL1";
    sb["VersionNum"] = versionNum == 0x80000000ll ? 0 : versionNum;
    sb["DiskFormatVersion"] = DISK_FORMAT_VERSION;
    sb["LooperName"] = std::string(LOOPER_DISPLAY_NAME) + " "; // padded to the field's 16 bytes
    return sb;
}

NamedItems makeValidSlotsInfoBlock(std::int64_t sizeInMB, int slots) {
    Value::List entries;
    for (int i = 0; i < slots; ++i)
        entries.emplace_back(makeSlotPointer(
            sizeInMB, SECTOR_FIRST_SLOT_OFFSET + i * sizeInMB * std::int64_t(SECTORS_PER_MB)));
    return SDSlotsInfoBlock().makeNewInstanceFromItems({"SLOT", std::move(entries)});
}

NamedItems makeValidSlotHeader(int slotNumber, std::int64_t sizeInMB, std::int64_t firstSector) {
    NamedItems h = makeZeroedSlotHeader();
    h["HEAD"] = "HEAD";
    h["MBLength"] = sizeInMB;
    h["ThisAddress"] = firstSector;
    BitVector& flags = h["Flags"].bits();
    flags.set("SlotValid", 1);
    flags.set("SyncEnabled", 1);
    flags.set("VarExpMap", 1);
    flags.set("RateInterval", 12);
    flags.set("MidiPrimaryBeat", 1);
    h["Multiplier"] = slotNumber >= 1 && slotNumber <= 6 ? slotNumber : 1;
    h["AgingUIValue"] = 10;
    h["MidiBeatsPerMeasure"] = 4;
    h["StartedAs"] = slotNumber;
    h["SlotName"] = std::string(16, '\0');
    return h;
}

} // namespace DiskSectorLayout
