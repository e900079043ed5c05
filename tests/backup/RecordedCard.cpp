// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/backup/RecordedCard.h"

#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/LooperFormatConstants.h"

#include <random>

namespace {

// Builds a card image with a fixed set of recorded, split, erased and overdubbed presets, and
// lists the sectors of it that carry meaning. The constructor changes the superblock and slot
// headers by reading, editing and writing them back, then puts seeded random audio at the layer
// addresses the card reports. meaningful() opens the image again and derives its extents from
// presets and word counts repeated there by hand, so a change to one of the two must be matched in
// the other. LoopState carries one loop's header values from those edits into setLoop().
struct LoopState {
    std::uint64_t length;
    std::uint64_t basePosition;
    std::uint64_t overdubPeak = 0; // a peak in the overdub marks all three layers recorded
};

void setLoop(NamedItems& header, int loop, const LoopState& s) {
    // Callers count loops from 1, the header's array counts from 0.
    Value& record = header["Loop"][loop - 1];
    record["Length"] = static_cast<std::int64_t>(s.length);
    record["BasePosition"] = static_cast<std::int64_t>(s.basePosition);
    // The base peak is one fixed nonzero number; only the overdub peak varies between loops.
    record["Data"]["Base"]["AbsMaxVal"] = 123456;
    record["Data"]["Overdub"]["AbsMaxVal"] = static_cast<std::int64_t>(s.overdubPeak);
}

std::uint64_t sectorsOf(std::uint64_t words) {
    // Rounds up, so a last sector that is only partly filled counts whole: one word more than a
    // full sector gives 2, and 0 words give 0.
    return (words + WORDS_PER_SECTOR - 1) / WORDS_PER_SECTOR;
}

} // namespace

Bytes randomWords(std::uint64_t sectors, unsigned seed) {
    // The same seed gives the same bytes on each run, so an image's audio can be reproduced.
    std::mt19937 random(seed);
    Bytes data(sectors * SECTOR_SIZE);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(random());
    return data;
}

RecordedCard::RecordedCard() : CardImage(BYTES, PRESETS) {
    auto card = openLooper();
    card->isFormatted();
    NamedItems superBlock = card->getSuperBlock();
    superBlock["BootOptions"] = (1 << 11) | (1 << 8); // blank canvas saved, split on
    superBlock["MIDIChannel"] = 7;
    superBlock["LooperName"] = "Stage rig";
    card->writeSuperBlock(superBlock);

    auto edit = [&](int preset, auto change) {
        NamedItems header = card->getSlotHeader(preset);
        change(header);
        card->writeSlotHeader(preset, header);
    };
    auto fill = [&](int preset, int layer, std::uint64_t words, unsigned seed) {
        // Layers are counted from 0 over both loops: 0 to 2 belong to loop 1, 3 to 5 to loop 2. An
        // index beyond the list makes at() throw.
        const Layer place = card->getLayerStartAddresses(preset).at(layer);
        card->writeRawSectors(place.firstSector, randomWords(sectorsOf(words), seed));
    };
    edit(0, [](NamedItems& h) {
        h["AgingUIValue"] = 7;
        h["MidiBeatsPerMeasure"] = 3;
    });
    edit(1, [](NamedItems& h) {
        h["SlotName"] = "Verse";
        h["Flags"].bits().set("AudioRec", 1);
        setLoop(h, 1, {1000, 1});
    });
    fill(1, 0, 1000, 1);
    edit(2, [](NamedItems& h) {
        h["Flags"].bits().set("AudioRec", 1);
        h["Flags"].bits().set("SplitMode", 1);
        setLoop(h, 1, {38400, 2, 99});
        setLoop(h, 2, {20000, 1});
    });
    // Each layer gets a seed of its own (10, 11, 12), so a mix-up of layers shows in the data.
    for (int layer = 0; layer < 3; ++layer)
        fill(2, layer, 38400, 10 + layer);
    fill(2, 3, 20000, 13);
    fill(2, 4, 20000, 14); // stale: loop 2 was never overdubbed
    // AudioRec stays unset here although a length and audio are written; meaningful() therefore
    // lists only the header of this preset.
    edit(3, [](NamedItems& h) { setLoop(h, 1, {5000, 1}); });
    fill(3, 0, 5000, 20);
    edit(4, [](NamedItems& h) {
        h["SlotName"] = "Outro";
        h["Flags"].bits().set("AudioRec", 1);
        setLoop(h, 2, {5000, 3, 77});
    });
    for (int layer = 3; layer < 6; ++layer)
        fill(4, layer, 5000, 30 + layer);
    card->closeDisk();
}

std::vector<RecordedCard::Extent> RecordedCard::meaningful() const {
    auto card = openLooper();
    std::vector<Extent> extents{{"superblock", SECTOR_SUPERBLOCK_OFFSET, 1},
                                {"slot table", SECTOR_SLOT_INFO_OFFSET, 1}};
    for (int preset = 0; preset < PRESETS; ++preset) {
        const std::string name = "preset " + std::to_string(preset);
        extents.push_back({name + " header",
                           static_cast<std::uint64_t>(
                               card->getSlotHeaderSizeAndAddress(preset)["FirstSector"].toInt()),
                           1});
        const std::vector<Layer> layers = card->getLayerStartAddresses(preset);
        auto layer = [&](int loop, int position, std::uint64_t words) {
            // Loop and position count from 1 here: loop 2, position 3 gives index 3 * 1 + 3 - 1 =
            // 5, the last of the six layers.
            extents.push_back(
                {name + " loop " + std::to_string(loop) + " layer " + std::to_string(position),
                 layers[3 * (loop - 1) + position - 1].firstSector, sectorsOf(words)});
        };
        if (preset == 1)
            layer(1, 1, 1000);
        if (preset == 2) {
            for (int position = 1; position <= 3; ++position)
                layer(1, position, 38400);
            layer(2, 1, 20000);
        }
        if (preset == 4)
            for (int position = 1; position <= 3; ++position)
                layer(2, position, 5000);
    }
    return extents;
}
