// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/format/CardCheck.h"

#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/LooperDisk.h"

using namespace DiskSectorLayout;

// Collects a card's faults as text instead of stopping at the first one: faultOf runs a check and
// turns what it throws into a message. checkCard takes the superblock, then the slot table, then
// the header of each slot at the sector the table gives, and a card is sound when none of these
// left a message.
bool CardCheck::sound() const {
    if (superBlock || slotTable)
        return false;
    for (const std::optional<std::string>& preset : presets)
        if (preset)
            return false;
    return true;
}

namespace {

// The fault of one piece: what `check` throws, or nothing when it returns.
template <class Check> std::optional<std::string> faultOf(Check check) {
    // Exceptions outside these two families pass through and end the whole check.
    try {
        return check();
    } catch (const LooperException& e) {
        return e.what();
    } catch (const DiskIOError& e) {
        return e.what();
    }
}

} // namespace

std::optional<std::string> slotHeaderFault(ByteView block, int slot, std::uint64_t firstSector,
                                           std::uint64_t sizeInMB, std::uint64_t diskSectors) {
    return faultOf([&]() -> std::optional<std::string> {
        slotHeaderFormat().verify(block);
        checkSlotPlacement(slot, parseSlotHeaderBlock(block), firstSector, sizeInMB, diskSectors);
        return std::nullopt;
    });
}

CardCheck checkCard(LooperDisk& card) {
    CardCheck result;
    result.superBlock = faultOf([&]() -> std::optional<std::string> {
        return superBlockFault(parseSuperBlock(card.readRawSectors(SECTOR_SUPERBLOCK_OFFSET, 1)));
    });
    std::optional<NamedItems> table;
    result.slotTable = faultOf([&]() -> std::optional<std::string> {
        table = parseSlotsInfoBlock(card.readRawSectors(SECTOR_SLOT_INFO_OFFSET, 1));
        return std::nullopt;
    });
    // Without the table the headers cannot be located, so presets stays empty and slotTable holds
    // the reason.
    if (!table)
        return result;
    // Whole sectors only: 1300 bytes count as 2.
    const std::uint64_t diskSectors = card.OurDisk().getSize() / SECTOR_SIZE;
    int slot = 0;
    for (const Value& entry : (*table)["Slots"].list()) {
        const NamedItems& e = entry.record();
        const auto first = static_cast<std::uint64_t>(e["FirstSector"].toInt());
        const auto sizeInMB = static_cast<std::uint64_t>(e["SizeInMB"].toInt());
        // Reading inside the check makes an unreadable header this slot's fault alone; the loop
        // goes on, and presets stays indexed by slot from 0.
        result.presets.push_back(faultOf([&]() -> std::optional<std::string> {
            return slotHeaderFault(card.readRawSectors(first, 1), slot, first, sizeInMB,
                                   diskSectors);
        }));
        ++slot;
    }
    return result;
}
