#pragma once

#include "Bytes.h"
#include "DiskObject.h"
#include "Lazy.h"
#include "LooperFormatConstants.h"
#include "NamedItems.h"

#include <cstdint>
#include <functional>
#include <memory>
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
// from the card, and nothing is written before the superblock has validated.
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
    void writeSuperBlock(const NamedItems& superBlock);
    Bytes readRawSectors(std::uint64_t firstSector, std::uint64_t count);
    void writeRawSectors(std::uint64_t firstSector, ByteView data);
    void flush();
    void closeDisk();
    std::string toString() const;

    // Slot table and slot headers.
    NamedItems getSlotsInfo();
    NamedItems getSlotHeaderSizeAndAddress(int slot);
    NamedItems getSlotHeader(int slot);
    void writeSlotHeader(int slot, const NamedItems& header);
    void swapSlots(int a, int b);

    // Loop layers and base audio.
    static std::uint64_t _calcLoop1TotalLayerSizes(std::uint64_t availableMB,
                                                   std::uint64_t multiplier);
    std::vector<Layer> getLayerStartAddresses(int slot,
                                              std::optional<std::uint64_t> multiplier = {});
    std::optional<BaseLocation> getBaseAddress(int slot, int loop);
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
    NamedItems slotEntry(const NamedItems& slotsInfo, int slot) const;

    std::unique_ptr<DiskObject> disk_;
};

// The lazy sequence behind LooperDisk::format: slot table, every slot header, the superblock.
Lazy<int> formatDisk(LooperDisk& disk, std::int64_t slotSizeInMB, int slots,
                     std::int64_t versionNum);

// Makes a blank disk that holds nothing of anyone's (an image made just now) a looper card: a
// valid superblock first, which formatting needs, then the layout for `presets` presets (none:
// the superblock alone). Each preset laid out is reported to `progress`.
std::unique_ptr<LooperDisk> makeNewCard(std::unique_ptr<DiskObject> disk, int presets,
                                        std::uint32_t versionNum,
                                        const std::function<void(int)>& progress = {});
