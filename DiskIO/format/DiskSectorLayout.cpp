// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/format/DiskSectorLayout.h"

#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "DiskIO/system/Diagnostics.h"

#include <algorithm>

namespace DiskSectorLayout {

// Turns the partition's one-sector blocks into records and back, and builds fresh records for
// formatting. Reading goes through the block's ChecksumBlock, whose decode does not test the
// checksum; parseSuperBlock, parseSlotsInfoBlock and reorderSlotsInfoBlock add verify, while
// parseSlotHeaderBlock leaves that test to its caller. Writing needs no prepared checksum, since
// encode computes it. The slot table has two shapes: the raw block with every pair, and the
// shorter record that lists just the pairs in use.
std::uint32_t calcChecksum(ByteView data) {
    std::uint32_t c1 = 0, c2 = 0;
    for (std::uint8_t b : data) {
        // The added 1 makes zero bytes count: 508 of them give c1 = 508 and c2 = 63750, so an
        // all-zero sector does not match its stored checksum of 0.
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
    // The length test must come first, because taking the first 508 bytes of a shorter view is out
    // of range.
    if (block.size() != SECTOR_SIZE)
        throw InvalidSector(blockName);
    checkChecksum(block.first(CHECKSUM_OFFSET), stored, blockName);
}

const NamedItems& SDSuperBlock() {
    static const NamedItems prototype(superBlockFormat().layout().name(),
                                      superBlockFormat().layout().fieldNames());
    return prototype;
}

NamedItems parseSuperBlock(ByteView block) {
    NamedItems superBlock = superBlockFormat().decode(block);
    // Printed before the checksum test, so that a damaged superblock shows in the diagnostics.
    Diagnostics::out() << superBlock.toString() << std::endl;
    superBlockFormat().verify(block);
    return superBlock;
}

Bytes convertSuperBlockToData(const NamedItems& superBlock) {
    return superBlockFormat().encode(superBlock);
}

const NamedItems& SDSlotsInfoBlock() {
    static const NamedItems prototype("SDSlotsInfoBlock", {"header", "Slots"});
    return prototype;
}

NamedItems makeSlotPointer(std::int64_t sizeInMB, std::int64_t firstSector) {
    return SDSlotPointer().makeNewInstanceFromItems({sizeInMB, firstSector});
}

NamedItems parseSlotsInfoBlock(ByteView block) {
    slotsInfoFormat().verify(block);
    return decodeSlotsInfoBlock(block);
}

NamedItems decodeSlotsInfoBlock(ByteView block) {
    NamedItems pairs = slotsInfoFormat().decode(block);
    Value::List slots;
    for (int k = 0; k < SLOT_TABLE_LISTED; ++k) {
        // Item 0 is the header, so pair k is item 1 + k.
        NamedItems& pair = pairs.at(1 + k).record();
        // Skipped pairs close up the list: with pairs 0 and 2 in use, Slots[1] is pair 2, so a
        // list index is not always a pair index.
        if (pair["SizeInMB"].toInt() > 0 && pair["FirstSector"].toInt() > 0)
            slots.emplace_back(std::move(pair));
    }
    return SDSlotsInfoBlock().makeNewInstanceFromItems({pairs["header"], std::move(slots)});
}

Bytes convertSlotsInfoToData(const NamedItems& slotsInfo) {
    const Value::List& slots = slotsInfo["Slots"].list();
    if (slots.size() > SLOT_TABLE_ENTRIES)
        throw std::invalid_argument("The slot table holds at most " +
                                    std::to_string(SLOT_TABLE_ENTRIES) + " slots, not " +
                                    std::to_string(slots.size()));
    Value::List pairs{slotsInfo["header"]};
    for (const Value& slot : slots)
        pairs.emplace_back(Value::List{slot["SizeInMB"], slot["FirstSector"]});
    // The block has a fixed number of pairs, so the list is filled up to keep the checksum as the
    // last item. Slots are written from pair 0 on without the gaps that decoding skipped.
    pairs.resize(1 + SLOT_TABLE_ENTRIES, Value::List{0, 0}); // unused pairs are zero words
    pairs.emplace_back(0);                                   // the checksum, computed on encoding
    return slotsInfoFormat().encode(pairs);
}

Bytes reorderSlotsInfoBlock(ByteView block, const std::vector<int>& order) {
    slotsInfoFormat().verify(block);
    NamedItems pairs = slotsInfoFormat().decode(block);
    std::vector<int> listedAt; // the pair index of each listed slot
    for (int k = 0; k < SLOT_TABLE_LISTED; ++k) {
        const NamedItems& pair = pairs.at(1 + k).record();
        // This must stay the same test as in decodeSlotsInfoBlock, or index i would name different
        // slots in the record and here.
        if (pair["SizeInMB"].toInt() > 0 && pair["FirstSector"].toInt() > 0)
            listedAt.push_back(1 + k);
    }
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    // Sorted, a permutation reads 0, 1, 2 and so on: {2, 0, 1} passes, {0, 0, 2} fails at i = 1.
    bool permutation = sorted.size() == listedAt.size();
    for (std::size_t i = 0; permutation && i < sorted.size(); ++i)
        permutation = sorted[i] == static_cast<int>(i);
    if (!permutation)
        throw std::invalid_argument("A new order of the slot table must name each of its " +
                                    std::to_string(listedAt.size()) + " slots once");
    // Pairs are read from a copy because the loop overwrites them. With order {2, 0, 1}, slot 0
    // takes old slot 2, and slot 1 then still needs old slot 0.
    const NamedItems old = pairs;
    for (std::size_t i = 0; i < order.size(); ++i)
        pairs.at(listedAt[i]) = old.at(listedAt[static_cast<std::size_t>(order[i])]);
    return slotsInfoFormat().encode(pairs);
}

const TreeStruct& T_SDSlotHeader() {
    return slotHeaderFormat().layout();
}

NamedItems parseSlotHeaderBlock(ByteView block) {
    return slotHeaderFormat().decode(block);
}

Bytes convertSlotHeaderToData(const NamedItems& slotHeader) {
    return slotHeaderFormat().encode(slotHeader);
}

NamedItems makeZeroedSuperBlock() {
    // Decoding skips the checksum test, which a sector of zeros would fail.
    return superBlockFormat().decode(Bytes(SECTOR_SIZE, 0));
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
    // A reference into the record, so each set below changes h itself.
    BitVector& flags = h["Flags"].bits();
    flags.set("SlotValid", 1);
    flags.set("SyncEnabled", 1);
    flags.set("VarExpMap", 1);
    flags.set("RateInterval", 12);
    flags.set("MidiPrimaryBeat", 1);
    // Slot 4 gets 4, while slot 7 and slot 0 fall outside the range and get 1.
    h["Multiplier"] = slotNumber >= 1 && slotNumber <= 6 ? slotNumber : 1;
    h["AgingUIValue"] = NO_AGING;
    h["MidiBeatsPerMeasure"] = 4;
    h["StartedAs"] = slotNumber;
    h["SlotName"] = std::string(16, '\0');
    return h;
}

} // namespace DiskSectorLayout
