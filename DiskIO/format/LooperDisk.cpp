// SPDX-License-Identifier: GPL-3.0-or-later
// The looper partition: superblock, partition-relative sector I/O, slot table and headers.
#include "DiskIO/format/LooperDisk.h"

#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/system/Diagnostics.h"

#include <algorithm>
#include <numeric>

using namespace DiskSectorLayout;

// Gives access to one looper partition through sector numbers that count from its start; the two
// raw sector methods add PARTITION_START and pass the request to the disk. Higher operations read
// a block, parse it into named items, change or check those, then convert them back and write. Raw
// writes go through one gate: until the disk is marked safe to write, the superblock is validated
// first, and success sets that mark. Slot operations start from the slot table, whose entry tells
// where the slot's header lies.
LooperDisk::LooperDisk(std::unique_ptr<DiskObject> disk) : disk_(std::move(disk)) {}

std::string LooperDisk::toString() const {
    return "LooperDisk(" + disk_->toString() + ")";
}

// The magic is checked first, since the version field means nothing in a block of another kind.
// Only the first fault found is reported.
std::optional<std::string> superBlockFault(const NamedItems& superBlock) {
    const std::string magic = superBlock["header"].bytes();
    if (magic != SUPERBLOCK_MAGIC)
        return "is not a looper card: its superblock begins with " + Value(magic).toString() +
               ", not " + Value(std::string(SUPERBLOCK_MAGIC)).toString();
    const std::int64_t version = superBlock["DiskFormatVersion"].toInt();
    if (version != DISK_FORMAT_VERSION)
        return "has disk format version " + std::to_string(version) + "; only version " +
               std::to_string(DISK_FORMAT_VERSION) + " is understood";
    return std::nullopt;
}

std::optional<std::string> LooperDisk::validate() {
    std::optional<NamedItems> superBlock;
    try {
        superBlock = getSuperBlock();
    } catch (const ChecksumException& e) {
        Diagnostics::out() << e.what() << std::endl;
        return "is not a looper card: " + std::string(e.what());
    }
    const std::optional<std::string> fault = superBlockFault(*superBlock);
    // Tested again so that the version is printed only for a block that carries the right magic;
    // any fault left at this point must be the version.
    if ((*superBlock)["header"].bytes() == SUPERBLOCK_MAGIC) {
        Diagnostics::out() << "Disk Format Version:" << (*superBlock)["DiskFormatVersion"].toInt()
                           << std::endl;
        if (fault)
            Diagnostics::out() << "Disk format version not recognized." << std::endl;
    }
    if (fault)
        return fault;
    // Reached only without a fault. This mark lets later raw writes skip the validation.
    disk_->setSafeToWrite(true);
    return std::nullopt;
}

// More than a query: a successful answer also turns writing on, which writeRawSectors relies on.
bool LooperDisk::isFormatted() {
    return !validate();
}

NamedItems LooperDisk::getSuperBlock() {
    return parseSuperBlock(readRawSectors(SECTOR_SUPERBLOCK_OFFSET, 1));
}

std::string LooperDisk::getLooperName() {
    const std::string name = getSuperBlock()["LooperName"].bytes();
    Diagnostics::out() << "Looper Name: " << Value(name).toString() << std::endl;
    return name;
}

std::int64_t LooperDisk::getVersionNum() {
    return getSuperBlock()["VersionNum"].toInt();
}

void LooperDisk::setLooperName(const std::string& name) {
    // The whole block is read first so that the other fields go back with the values they had on
    // the card.
    NamedItems superBlock = getSuperBlock();
    superBlock["LooperName"] = name;
    writeSuperBlock(superBlock);
}

void LooperDisk::writeSuperBlock(const NamedItems& superBlock, bool flushNow) {
    Diagnostics::out() << "Writing superblock to " << hexSector(SECTOR_SUPERBLOCK_OFFSET)
                       << std::endl;
    Diagnostics::out() << superBlock.toString() << std::endl;
    writeSuperBlockSector(convertSuperBlockToData(superBlock), flushNow);
}

void LooperDisk::writeSuperBlockSector(ByteView block, bool flushNow) {
    const ChecksumBlock& format = superBlockFormat();
    const NamedItems superBlock = format.decode(block);
    format.verify(block);
    if (const std::optional<std::string> fault = superBlockFault(superBlock))
        throw LooperException("Refusing to write a superblock that " + *fault);
    writeRawSectors(SECTOR_SUPERBLOCK_OFFSET, block);
    if (flushNow)
        flush();
}

Bytes LooperDisk::readRawSectors(std::uint64_t firstSector, std::uint64_t count) {
    const std::lock_guard<std::mutex> one(io_);
    return disk_->readData(firstSector + PARTITION_START, count);
}

// Writing is turned on for good by the first successful validation of the superblock.
void LooperDisk::writeRawSectors(std::uint64_t firstSector, ByteView data) {
    if (!disk_->SafeToWrite() && !isFormatted())
        throw WriteRefused("Refusing to write to " + disk_->toString() +
                           ": it holds no valid looper partition");
    const std::lock_guard<std::mutex> one(io_);
    disk_->writeData(firstSector + PARTITION_START, data);
}

void LooperDisk::flush() {
    const std::lock_guard<std::mutex> one(io_);
    disk_->flush();
}

void LooperDisk::closeDisk() {
    Diagnostics::out() << "CLOSE: " << disk_->kind() << std::endl;
    disk_->closeDisk();
}

NamedItems LooperDisk::getSlotsInfo() {
    return parseSlotsInfoBlock(readRawSectors(SECTOR_SLOT_INFO_OFFSET, 1));
}

NamedItems LooperDisk::slotEntry(const NamedItems& slotsInfo, int slot) const {
    const Value::List& slots = slotsInfo["Slots"].list();
    // The negative test comes first and the size is cast to int, so that -1 is not compared as a
    // huge unsigned number.
    if (slot < 0 || slot >= static_cast<int>(slots.size()))
        throw std::out_of_range("There is no slot " + std::to_string(slot) + "; the card lists " +
                                std::to_string(slots.size()));
    return slots[slot].record();
}

NamedItems LooperDisk::getSlotHeaderSizeAndAddress(int slot) {
    return slotEntry(getSlotsInfo(), slot);
}

NamedItems LooperDisk::getSlotHeader(int slot) {
    const NamedItems entry = getSlotHeaderSizeAndAddress(slot);
    return parseSlotHeaderBlock(readRawSectors(entry["FirstSector"].toInt(), 1));
}

// A header is only written back into the slot that names it, at the size it was made with.
void LooperDisk::writeSlotHeader(int slot, const NamedItems& header, bool flushNow) {
    const NamedItems onCard = getSlotHeader(slot);
    const std::int64_t target = getSlotHeaderSizeAndAddress(slot)["FirstSector"].toInt();
    const std::int64_t cardAddress = onCard["ThisAddress"].toInt();
    const std::int64_t newAddress = header["ThisAddress"].toInt();
    if (cardAddress != target || newAddress != target ||
        onCard["MBLength"].toInt() != header["MBLength"].toInt())
        throw LooperException("Refusing to write the header of slot " + std::to_string(slot) +
                              ": it names sector " + std::to_string(newAddress) + " and " +
                              std::to_string(header["MBLength"].toInt()) +
                              " MB, the card has sector " + std::to_string(target) +
                              " and a header for sector " + std::to_string(cardAddress) + " and " +
                              std::to_string(onCard["MBLength"].toInt()) + " MB");
    writeSlotHeaderSector(slot, convertSlotHeaderToData(header), flushNow);
}

void LooperDisk::writeSlotHeaderSector(int slot, ByteView block, bool flushNow) {
    const ChecksumBlock& format = slotHeaderFormat();
    const NamedItems header = format.decode(block);
    format.verify(block);
    const NamedItems entry = getSlotHeaderSizeAndAddress(slot);
    const std::uint64_t first = static_cast<std::uint64_t>(entry["FirstSector"].toInt());
    checkSlotPlacement(slot, header, first, static_cast<std::uint64_t>(entry["SizeInMB"].toInt()),
                       disk_->getSize() / SECTOR_SIZE);
    writeRawSectors(first, block);
    if (flushNow)
        flush();
}

void LooperDisk::reorderSlots(const std::vector<int>& order) {
    const Bytes table = readRawSectors(SECTOR_SLOT_INFO_OFFSET, 1);
    writeRawSectors(SECTOR_SLOT_INFO_OFFSET, reorderSlotsInfoBlock(table, order));
}

void LooperDisk::swapSlots(int a, int b) {
    const NamedItems slotsInfo = getSlotsInfo();
    slotEntry(slotsInfo, a);
    slotEntry(slotsInfo, b);
    std::vector<int> order(slotsInfo["Slots"].list().size());
    std::iota(order.begin(), order.end(), 0);
    std::swap(order[static_cast<std::size_t>(a)], order[static_cast<std::size_t>(b)]);
    reorderSlots(order);
}

void LooperDisk::moveSlot(int from, int to) {
    const NamedItems slotsInfo = getSlotsInfo();
    slotEntry(slotsInfo, from);
    slotEntry(slotsInfo, to);
    std::vector<int> order(slotsInfo["Slots"].list().size());
    std::iota(order.begin(), order.end(), 0);
    order.erase(order.begin() + from);
    order.insert(order.begin() + to, from);
    reorderSlots(order);
}
