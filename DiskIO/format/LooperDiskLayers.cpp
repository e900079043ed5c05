// SPDX-License-Identifier: GPL-3.0-or-later
// The six audio layers of a slot, and streaming a loop's base recording out of and into them.
#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/system/Diagnostics.h"

using namespace DiskSectorLayout;

#include <algorithm>
#include <stdexcept>

// Loop 1's three layers, then loop 2's, back to back from the slot's first layer sector.
std::vector<Layer> layersOfSlotHeader(const NamedItems& header,
                                      std::optional<std::uint64_t> multiplierOverride) {
    const std::uint64_t multiplier = multiplierOverride.value_or(header["Multiplier"].toInt());
    const std::uint64_t loop1Size =
        LooperDisk::_calcLoop1TotalLayerSizes(header["MBLength"].toInt(), multiplier) / 3;
    std::vector<Layer> layers;
    std::uint64_t start = header["ThisAddress"].toInt() + SECTOR_SLOT_LAYER_OFFSET;
    for (std::uint64_t size : {loop1Size, loop1Size * multiplier}) {
        for (int i = 0; i < 3; ++i) {
            layers.push_back({start, size});
            start += size * SECTORS_PER_MB;
        }
    }
    return layers;
}

namespace {

void checkLoopNumber(int loop) {
    if (loop != 1 && loop != 2)
        throw std::invalid_argument("Loop number must be 1 or 2, not " + std::to_string(loop));
}

std::uint64_t sectorsFor(std::size_t bytes) {
    return (bytes + SECTOR_SIZE - 1) / SECTOR_SIZE;
}

} // namespace

std::uint64_t LooperDisk::_calcLoop1TotalLayerSizes(std::uint64_t availableMB,
                                                    std::uint64_t multiplier) {
    if (availableMB < PADDING_START_OF_SLOT_IN_MB)
        return 0; // a slot too small for its padding has no room for layers
    return (availableMB - PADDING_START_OF_SLOT_IN_MB) / (multiplier + 1);
}

std::vector<Layer> LooperDisk::getLayerStartAddresses(int slot,
                                                      std::optional<std::uint64_t> multiplier) {
    const NamedItems header = getSlotHeader(slot);
    return layersOfSlotHeader(header, multiplier);
}

// The layers are placed from the header alone: a header that names another slot's sector or a
// larger size would put audio into a neighbour or past the card, so it is checked first.
void checkSlotPlacement(int slot, const NamedItems& header, std::uint64_t first,
                        std::uint64_t sizeInMB, std::uint64_t diskSectors) {
    const std::uint64_t address = static_cast<std::uint64_t>(header["ThisAddress"].toInt());
    const std::uint64_t mbLength = static_cast<std::uint64_t>(header["MBLength"].toInt());
    const std::string which = "Slot " + std::to_string(slot) + ": ";
    if (address != first)
        throw SlotMismatch(which + "its header names sector " + std::to_string(address) +
                           ", but the slot table places it at sector " + std::to_string(first));
    if (mbLength > sizeInMB)
        throw SlotMismatch(which + "its header claims " + std::to_string(mbLength) +
                           " MB, but the slot table gives it " + std::to_string(sizeInMB) + " MB");
    // Both values are 32-bit, so the end cannot overflow.
    const std::uint64_t endSector = PARTITION_START + first + sizeInMB * SECTORS_PER_MB;
    if (diskSectors > 0 && endSector > diskSectors) // 0: a device that cannot tell its size
        throw SlotMismatch(which + "it ends at sector " + std::to_string(endSector) +
                           ", past the end of the disk at sector " + std::to_string(diskSectors));
}

NamedItems LooperDisk::checkedSlotHeader(int slot) {
    const NamedItems entry = getSlotHeaderSizeAndAddress(slot);
    const std::uint64_t first = static_cast<std::uint64_t>(entry["FirstSector"].toInt());
    NamedItems header = parseSlotHeaderBlock(readRawSectors(first, 1));
    checkSlotPlacement(slot, header, first, static_cast<std::uint64_t>(entry["SizeInMB"].toInt()),
                       disk_->getSize() / SECTOR_SIZE);
    return header;
}

void LooperDisk::checkSlotLayout(int slot) {
    checkedSlotHeader(slot);
}

// A base position above 3 names no layer: such a loop is treated as one without a base.
// A recorded length beyond the layer is cut to the layer, so no read leaves it.
std::optional<BaseLocation> LooperDisk::getBaseAddress(int slot, int loop) {
    checkLoopNumber(loop);
    const NamedItems header = checkedSlotHeader(slot);
    const std::vector<Layer> layers = layersOfSlotHeader(header);
    const Value& record = header["Loop"][loop - 1];
    const std::uint64_t length = record["Length"].toInt();
    const std::uint64_t position = record["BasePosition"].toInt();
    if (length == 0 || position == 0)
        return std::nullopt;
    if (position > 3) {
        Diagnostics::out() << "Slot " << slot << " loop " << loop << ": base position " << position
                           << " names no layer; treated as empty" << std::endl;
        return std::nullopt;
    }
    const Layer& layer = layers[3 * (loop - 1) + position - 1];
    const std::uint64_t capacity = layer.sizeInMB * SECTORS_PER_MB;
    return BaseLocation{layer.firstSector, std::min(length / WORDS_PER_SECTOR, capacity), capacity};
}

Lazy<Bytes> LooperDisk::getBaseReadIterator(int slot, int loop, std::uint64_t chunkSectors) {
    checkLoopNumber(loop);
    if (chunkSectors == 0)
        throw std::invalid_argument("Chunks must hold at least one sector");
    struct State {
        bool located = false;
        std::optional<BaseLocation> base;
        std::uint64_t position = 0;
    };
    return Lazy<Bytes>(
        [this, slot, loop, chunkSectors, s = State{}]() mutable -> std::optional<Bytes> {
            if (!s.located) {
                s.base = getBaseAddress(slot, loop);
                s.located = true;
            }
            if (!s.base || s.position >= s.base->recordedSectors)
                return std::nullopt;
            const std::uint64_t count =
                std::min(s.base->recordedSectors, s.position + chunkSectors) - s.position;
            Bytes chunk = readRawSectors(s.base->firstSector + s.position, count);
            s.position += count;
            return chunk;
        });
}

Lazy<std::uint64_t> LooperDisk::doBaseWriteWithIterator(int slot, int loop, ChunkSource source) {
    checkLoopNumber(loop);
    struct State {
        bool located = false;
        bool finished = false;
        std::optional<BaseLocation> base;
        std::uint64_t position = 0;
        std::uint64_t bytes = 0;
    };
    return Lazy<std::uint64_t>([this, slot, loop, source = std::move(source),
                                s = State{}]() mutable -> std::optional<std::uint64_t> {
        if (s.finished)
            return std::nullopt;
        if (!s.located) {
            s.base = getBaseAddress(slot, loop);
            s.located = true;
            if (!s.base) {
                s.finished = true;
                return 0;
            }
        }
        std::optional<Bytes> chunk = source();
        if (!chunk) {
            s.finished = true;
            return s.bytes;
        }
        if (s.bytes % SECTOR_SIZE != 0)
            throw LooperException("Only the last chunk of audio may end inside a sector");
        // Refused whole when it would run past the layer's end, before anything is written.
        if (s.position + sectorsFor(chunk->size()) > s.base->capacitySectors)
            throw DataTooLarge();
        writeRawSectors(s.base->firstSector + s.position, *chunk);
        const std::uint64_t start = s.position;
        s.position += chunk->size() / SECTOR_SIZE;
        s.bytes += chunk->size();
        return start;
    });
}
