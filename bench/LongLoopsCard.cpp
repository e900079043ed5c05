// SPDX-License-Identifier: GPL-3.0-or-later
// Makes a card image whose every preset holds two recorded loops of the given length, for the
// editor's start-up benchmark: the slot headers say so, and each loop's layer holds a tone in
// its sampled stretch only where the image is written (the rest stays a hole, as on a card
// image copied sparsely). The image must exist, formatted (cuebench-card create).
// Usage: long-loops-card IMAGE SECONDS
#include "DiskIO/device/PhysicalDisk.h"
#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "audio/SampleConverters.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <numbers>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: long-loops-card IMAGE SECONDS\n";
        return 2;
    }
    try {
        LooperDisk card(PhysicalDisk::openImage(argv[1]));
        if (const auto fault = card.validate())
            throw std::runtime_error(std::string(argv[1]) + " is not a looper card: " + *fault);
        const std::uint64_t frames = std::strtoull(argv[2], nullptr, 10) * 44100;
        const std::uint64_t words = frames / 128 * 128 * 2;
        const std::uint32_t peak = 4000000;
        // One MB of a 220 Hz tone at the start of each loop: the card is not all holes.
        std::vector<std::int32_t> tone(SECTORS_PER_MB * WORDS_PER_SECTOR);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<std::int32_t>(
                peak * std::sin(2 * std::numbers::pi * 220 * static_cast<double>(i / 2) / 44100));
        const Bytes toneBytes = toBigEndianWords(tone);
        const int slots = static_cast<int>(card.getSlotsInfo()["Slots"].list().size());
        for (int slot = 1; slot < slots; ++slot) {
            NamedItems header = card.getSlotHeader(slot);
            header["Flags"].bits().set("AudioRec", 1);
            // x1, so that loop 2's layers are as long as loop 1's in every slot.
            header["Multiplier"] = 1;
            for (int loop = 0; loop < 2; ++loop) {
                Value& record = header["Loop"][loop];
                record["Length"] = words;
                record["BasePosition"] = 1;
                record["Data"]["Base"]["AbsMaxVal"] = peak;
            }
            card.writeSlotHeader(slot, header);
            for (int loop = 1; loop <= 2; ++loop) {
                const auto base = card.getBaseAddress(slot, loop);
                if (!base || base->recordedSectors * WORDS_PER_SECTOR != words)
                    throw std::runtime_error("slot " + std::to_string(slot) +
                                             " cannot hold loops of " + argv[2] + " s");
                card.writeRawSectors(base->firstSector, toneBytes);
            }
        }
        card.closeDisk();
        std::cout << slots - 1 << " presets with two loops of " << argv[2] << " s\n";
    } catch (const std::exception& e) {
        std::cerr << "long-loops-card: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
