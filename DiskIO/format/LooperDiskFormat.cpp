// SPDX-License-Identifier: GPL-3.0-or-later
// Laying the looper partition out afresh: slot table, a new header per slot, new superblock.
#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/system/Diagnostics.h"

using namespace DiskSectorLayout;

// Lays out a looper partition: works out how many whole MB each slot gets, then writes the slot
// table, one header per slot and finally the superblock. The work is a lazy sequence that writes
// one header per pull, so the caller must pull until it ends, or the superblock is not written.
// Preparing a blank disk writes a superblock first, because formatting reads the version number
// from it.
std::uint64_t LooperDisk::roundUpToMBBoundary(std::uint64_t sector) {
    // The mask works only while SECTORS_PER_MB is a power of two. If it were 2048, sector 2049
    // would go up to 4096 and 4096 would stay.
    constexpr std::uint64_t low = SECTORS_PER_MB - 1;
    return (sector & low) ? (sector & ~low) + SECTORS_PER_MB : sector;
}

std::int64_t LooperDisk::getSlotSizeInMB(int slots) {
    if (slots <= 0)
        throw std::invalid_argument("A looper partition needs at least one slot");
    const std::uint64_t sectors = disk_->getSize() / SECTOR_SIZE;
    const std::uint64_t firstSlot = roundUpToMBBoundary(PARTITION_START + SECTOR_FIRST_SLOT_OFFSET);
    // Without this test the unsigned subtraction below would wrap to an enormous size.
    if (sectors < firstSlot)
        throw LooperException("The disk holds " + std::to_string(sectors) +
                              " sectors, too few for a looper partition (" +
                              std::to_string(firstSlot) + " are needed before the first slot)");
    // Both divisions round down, so leftover sectors stay unused; too many slots give 0.
    return static_cast<std::int64_t>((sectors - firstSlot) / slots / SECTORS_PER_MB);
}

Lazy<int> formatDisk(LooperDisk& disk, std::int64_t slotSizeInMB, int slots,
                     std::int64_t versionNum) {
    // Everything that can be refused is encoded before the first write.
    NamedItems table = makeValidSlotsInfoBlock(slotSizeInMB, slots);
    Bytes tableData = convertSlotsInfoToData(table);
    Bytes superBlockData = convertSuperBlockToData(makeValidSuperBlock(versionNum));
    // Then 0 to slots - 1 is the next header, slots the superblock, and slots + 1 the end. With
    // two slots, the first pull writes table and header and returns 1, the second returns 2, the
    // third writes the superblock and returns nothing.
    int done = -1; // -1: the slot table is still to be written
    return Lazy<int>([&disk, slotSizeInMB, slots, table = std::move(table),
                      tableData = std::move(tableData), superBlockData = std::move(superBlockData),
                      done]() mutable -> std::optional<int> {
        if (done < 0) {
            Diagnostics::out() << "Writing slots info to " << hexSector(SECTOR_SLOT_INFO_OFFSET)
                               << std::endl;
            disk.writeRawSectors(SECTOR_SLOT_INFO_OFFSET, tableData);
            done = 0;
        }
        if (done < slots) {
            const std::int64_t first = table["Slots"][done]["FirstSector"].toInt();
            const Bytes header =
                convertSlotHeaderToData(makeValidSlotHeader(done, slotSizeInMB, first));
            Diagnostics::out() << "Writing header to " << hexSector(first) << std::endl;
            disk.writeRawSectors(first, header);
            return ++done;
        }
        if (done == slots) {
            Diagnostics::out() << "Writing superblock to " << hexSector(SECTOR_SUPERBLOCK_OFFSET)
                               << std::endl;
            disk.writeRawSectors(SECTOR_SUPERBLOCK_OFFSET, superBlockData);
            disk.flush();
            ++done;
        }
        return std::nullopt;
    });
}

Lazy<int> LooperDisk::format(int presets) {
    std::optional<Lazy<int>> inner;
    return Lazy<int>([this, presets, inner]() mutable -> std::optional<int> {
        // Sizes and version are read on the first pull, so this object must outlive the sequence.
        if (!inner)
            inner = formatDisk(*this, getSlotSizeInMB(presets), presets, getVersionNum());
        return inner->next();
    });
}

std::unique_ptr<LooperDisk> makeNewCard(std::unique_ptr<DiskObject> disk, int presets,
                                        std::uint32_t versionNum,
                                        const std::function<void(int)>& progress) {
    // Set by hand, as a blank disk has no superblock to validate.
    disk->setSafeToWrite(true);
    disk->writeData(PARTITION_START + SECTOR_SUPERBLOCK_OFFSET,
                    convertSuperBlockToData(makeValidSuperBlock(versionNum)));
    disk->flush();
    auto card = std::make_unique<LooperDisk>(std::move(disk));
    if (presets > 0) {
        for (int done : card->format(presets))
            if (progress)
                progress(done);
    }
    return card;
}
