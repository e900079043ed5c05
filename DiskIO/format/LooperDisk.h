// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/Bytes.h"
#include "DiskIO/format/DiskObject.h"
#include "DiskIO/format/Lazy.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "DiskIO/format/NamedItems.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One audio layer of a slot: partition-relative first sector and size in MB.
struct Layer {
    std::uint64_t firstSector;
    std::uint64_t sizeInMB;
    bool operator==(const Layer&) const = default;
};

// Where a loop's base recording lies, in partition sectors.
struct BaseLocation {
    std::uint64_t firstSector;
    std::uint64_t recordedSectors;
    std::uint64_t capacitySectors;
    bool operator==(const BaseLocation&) const = default;
};

// The looper partition of one disk. Nothing is cached: every operation reads what it needs
// from the card, and nothing is written before the superblock has validated. Its sector reads,
// writes and flushes go to the disk one at a time, so that a second thread (a load's snapshot,
// taken while the converter runs) may read beside the one that owns it.
class LooperDisk {
  public:
    explicit LooperDisk(std::unique_ptr<DiskObject> disk);

    DiskObject& OurDisk() { return *disk_; }
    const DiskObject& OurDisk() const { return *disk_; }

    // Checks the superblock's checksum, magic and format version. Nothing when the looper
    // partition is valid (writing is then turned on for good); otherwise why not, as the end of
    // a sentence that begins with the card's name ("is not a looper card: ...").
    std::optional<std::string> validate();
    bool isFormatted();
    // Superblock and partition-relative sector I/O.
    NamedItems getSuperBlock();
    std::string getLooperName();
    std::int64_t getVersionNum();
    void setLooperName(const std::string& name);
    // Both writers flush unless told not to: the caller then flushes once after a batch of them.
    void writeSuperBlock(const NamedItems& superBlock, bool flushNow = true);
    // The one writer of the superblock's sector: a block already encoded (a backup's, written
    // back byte for byte) goes onto the card only with a right checksum, magic and version.
    void writeSuperBlockSector(ByteView block, bool flushNow = true);
    Bytes readRawSectors(std::uint64_t firstSector, std::uint64_t count);
    void writeRawSectors(std::uint64_t firstSector, ByteView data);
    void flush();
    void closeDisk();
    std::string toString() const;

    // Slot table and slot headers.
    NamedItems getSlotsInfo();
    NamedItems getSlotHeaderSizeAndAddress(int slot);
    NamedItems getSlotHeader(int slot);
    // Also refuses a header of another size than the one the card holds for the slot.
    void writeSlotHeader(int slot, const NamedItems& header, bool flushNow = true);
    // The one writer of a slot header's sector: a block already encoded (a backup's, written
    // back byte for byte) goes onto the card only with a right checksum and when it lies where
    // the slot table places the slot (checkSlotPlacement), whatever the card holds there now.
    void writeSlotHeaderSector(int slot, ByteView block, bool flushNow = true);
    // Reordering changes the slot table alone, entry pairs moved as they are (see
    // reorderSlotsInfoBlock): each slot's header and audio stay where they are, so a moved
    // entry still points at its own slot. Neither flushes.
    void swapSlots(int a, int b);
    // Moves slot `from` to place `to`; the slots between shift by one towards `from`.
    void moveSlot(int from, int to);

    // Loop layers and base audio.
    static std::uint64_t _calcLoop1TotalLayerSizes(std::uint64_t availableMB,
                                                   std::uint64_t multiplier);
    std::vector<Layer> getLayerStartAddresses(int slot,
                                              std::optional<std::uint64_t> multiplier = {});
    // Checks the slot first (checkSlotLayout): a base is only ever located inside its slot.
    std::optional<BaseLocation> getBaseAddress(int slot, int loop);
    // SlotMismatch unless the slot header agrees with the slot table (`ThisAddress` is the
    // slot's `FirstSector`, `MBLength` at most its `SizeInMB`) and the slot lies on the disk.
    void checkSlotLayout(int slot);
    // The base's recorded sectors in chunks of at most chunkSectors.
    Lazy<Bytes> getBaseReadIterator(int slot, int loop, std::uint64_t chunkSectors);
    // Writes the chunks into the base layer as they are pulled; hands out each chunk's start
    // (sectors into the layer), then the total number of bytes written.
    using ChunkSource = std::function<std::optional<Bytes>()>;
    Lazy<std::uint64_t> doBaseWriteWithIterator(int slot, int loop, ChunkSource source);

    // Formatting.
    std::int64_t getSlotSizeInMB(int slots);
    static std::uint64_t roundUpToMBBoundary(std::uint64_t sector);
    Lazy<int> format(int presets);

  private:
    void reorderSlots(const std::vector<int>& order);
    NamedItems slotEntry(const NamedItems& slotsInfo, int slot) const;
    // The slot's header, read once and checked against the table entry and the disk's size.
    NamedItems checkedSlotHeader(int slot);

    std::unique_ptr<DiskObject> disk_;
    std::mutex io_;
};

// SlotMismatch unless a slot's header agrees with its slot table entry (its own first sector,
// no more MB than the slot has) and the slot ends on a disk of diskSectors (0: size unknown).
// The layers of a header that passes lie inside its slot.
void checkSlotPlacement(int slot, const NamedItems& header, std::uint64_t firstSector,
                        std::uint64_t sizeInMB, std::uint64_t diskSectors);

// The six layers a slot header places, with its own multiplier unless another is given.
std::vector<Layer> layersOfSlotHeader(const NamedItems& header,
                                      std::optional<std::uint64_t> multiplier = {});

// Why a decoded superblock is not one of a card this program edits (its magic, its format
// version), in the words of LooperDisk::validate; nothing when it is.
std::optional<std::string> superBlockFault(const NamedItems& superBlock);

// The lazy sequence behind LooperDisk::format: slot table, every slot header, the superblock.
Lazy<int> formatDisk(LooperDisk& disk, std::int64_t slotSizeInMB, int slots,
                     std::int64_t versionNum);

// Makes a blank disk that holds nothing of anyone's (an image made just now) a looper card: a
// valid superblock first, which formatting needs, then the layout for `presets` presets (none:
// the superblock alone). Each preset laid out is reported to `progress`.
std::unique_ptr<LooperDisk> makeNewCard(std::unique_ptr<DiskObject> disk, int presets,
                                        std::uint32_t versionNum,
                                        const std::function<void(int)>& progress = {});
