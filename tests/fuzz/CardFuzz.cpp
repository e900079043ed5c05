// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the superblock, slot table and slot header decoders, and loading the looper
// model from a card held in memory. The input is the superblock, the slot table and then one
// slot header per listed slot, 512 bytes each; every block's checksum is recomputed, so the
// mutations reach past the checksum test into the decoders and the model.
#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "DiskIO/system/Diagnostics.h"
#include "model/LooperHW.h"
#include "model/ModelPopup.h"
#include "model/Preset.h"
#include "tests/DiskIO/MemoryDisk.h"
#include "tests/DiskIO/ToldMessages.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

using namespace DiskSectorLayout;

namespace {

constexpr std::uint64_t CARD_BYTES = 4ull << 30;

Bytes block(const std::uint8_t* data, std::size_t size, std::size_t index) {
    Bytes b(SECTOR_SIZE, 0);
    const std::size_t at = index * SECTOR_SIZE;
    if (at < size)
        std::memcpy(b.data(), data + at, std::min(SECTOR_SIZE, size - at));
    const std::uint32_t sum = calcChecksum(ByteView(b.data(), 508));
    for (int i = 0; i < 4; ++i)
        b[508 + i] = static_cast<std::uint8_t>(sum >> (24 - 8 * i));
    return b;
}

// What the decoders may refuse with; anything else escapes and is reported.
template <class F> void tolerant(F f) {
    try {
        f();
    } catch (const LooperException&) {
    } catch (const DiskIOError&) {
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
}

// A decoded block encodes back to the same values (its checksum then covers zeros where the
// block held other bytes, so the stored checksums may differ).
template <class Decode, class Encode>
void roundTrip(const Bytes& block, Decode decode, Encode encode, const char* checksumField) {
    const NamedItems first = decode(block);
    NamedItems again = decode(encode(first));
    again[checksumField] = first[checksumField];
    if (again.toString() != first.toString())
        __builtin_trap();
}

void decoders(const Bytes& superBlock, const Bytes& table, const Bytes& header) {
    tolerant([&] { roundTrip(superBlock, parseSuperBlock, convertSuperBlockToData, "CheckSum"); });
    tolerant([&] { convertSlotsInfoToData(parseSlotsInfoBlock(table)); });
    tolerant([&] { roundTrip(header, parseSlotHeaderBlock, convertSlotHeaderToData, "Checksum"); });
}

void loadModel(const std::uint8_t* data, std::size_t size) {
    auto disk = std::make_unique<MemoryDisk>(CARD_BYTES);
    disk->put(PARTITION_START + SECTOR_SUPERBLOCK_OFFSET, block(data, size, 0));
    const Bytes table = block(data, size, 1);
    disk->put(PARTITION_START + SECTOR_SLOT_INFO_OFFSET, table);
    const Value::List entries = parseSlotsInfoBlock(table)["Slots"].list();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::uint64_t first = static_cast<std::uint64_t>(entries[i]["FirstSector"].toInt());
        if (PARTITION_START + first < CARD_BYTES / SECTOR_SIZE)
            disk->put(PARTITION_START + first, block(data, size, 2 + i));
    }
    auto looper = std::make_unique<LooperDisk>(std::move(disk));
    if (!looper->isFormatted())
        return;
    LooperHW model("Fuzz", std::move(looper));
    for (const auto& preset : model.Presets) {
        for (int loop = 1; loop <= 2; ++loop) {
            tolerant([&] {
                auto chunks = model.looperData->getBaseReadIterator(preset->presetNum, loop, 64);
                chunks.next();
            });
        }
    }
    // One chunk written into preset 1's loop 1, as an import does after its header commit.
    if (model.Presets.size() > 1)
        tolerant([&] {
            bool given = false;
            auto progress =
                model.looperData->doBaseWriteWithIterator(1, 1, [&given]() -> std::optional<Bytes> {
                    if (given)
                        return std::nullopt;
                    given = true;
                    return Bytes(SECTOR_SIZE, 0x5A);
                });
            while (progress.next()) {
            }
        });
}

} // namespace

// The model allocates many small records: filling each new block costs more than the run.
extern "C" const char* __asan_default_options() {
    return "max_malloc_fill_size=0";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        Diagnostics::setStream(nullptr);
        static ToldMessages nobody([](const std::string&, const std::string&) {});
        ModelPopup::setMessages(&nobody);
        return true;
    }();
    (void)quiet;
    decoders(block(data, size, 0), block(data, size, 1), block(data, size, 2));
    tolerant([&] { loadModel(data, size); });
    return 0;
}
