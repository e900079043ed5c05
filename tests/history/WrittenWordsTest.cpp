// SPDX-License-Identifier: GPL-3.0-or-later
// A load's layer after the load, hashed from the words as they were written: it must be the
// hash of what the card holds, or nothing (the layer is then read back whole), never a hash of
// words that did not reach the card.
#include "history/WrittenWords.h"

#include "DiskIO/format/LooperDisk.h"
#include "backup/BackupContent.h"
#include "backup/Sha256.h"
#include "tests/backup/RecordedCard.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr std::uint64_t FIRST = 600000; // partition sectors, inside no recorded layer
constexpr std::uint64_t CHUNK = 64;     // sectors per chunk, as a load hands them over

Member layerAt(std::uint64_t sectors) {
    Member m;
    m.kind = Member::Kind::Layer;
    m.preset = 1;
    m.loop = 1;
    m.layer = 1;
    m.firstSector = FIRST;
    m.sectors = sectors;
    return m;
}

TEST(WrittenWords, HashWhatTheCardHoldsOrNothing) {
    struct Case {
        const char* name;
        std::uint64_t written;                                // sectors written
        std::uint64_t layer;                                  // sectors the step's record covers
        std::function<void(RecordedCard&)> afterwards;        // what became of the card since
        std::function<void(WrittenWords&, const Bytes&)> add; // how the words were handed over
        bool told;                                            // the words tell the layer's hash
    };
    const auto inChunks = [](WrittenWords& w, const Bytes& words) {
        for (std::size_t at = 0; at < words.size(); at += CHUNK * SECTOR_SIZE)
            w.add(at, ByteView(words).subspan(
                          at, std::min<std::size_t>(CHUNK * SECTOR_SIZE, words.size() - at)));
    };
    const auto nothing = [](RecordedCard&) {};
    const std::vector<Case> cases{
        {"the layer the words fill", 4096, 4096, nothing, inChunks, true},
        {"a layer one sector shorter (the last block brought to whole sectors)", 4096, 4095,
         nothing, inChunks, true},
        {"a layer reaching past the words (an older, longer take)", 4096, 5000, nothing, inChunks,
         true},
        {"a layer far shorter than the words", 4096, 1000, nothing, inChunks, false},
        {"the last chunk never reached the card", 4096, 4096,
         [](RecordedCard& card) { card.writeSectors(FIRST + 4096 - CHUNK, Bytes(CHUNK * 512, 0)); },
         inChunks, false},
        {"a gap between two chunks", 4096, 4096, nothing,
         [](WrittenWords& w, const Bytes& words) {
             w.add(0, ByteView(words).first(CHUNK * SECTOR_SIZE));
             w.add(2 * CHUNK * SECTOR_SIZE, ByteView(words).subspan(2 * CHUNK * SECTOR_SIZE));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedCard card;
        const Bytes words = randomWords(c.written, 7);
        card.writeSectors(FIRST, words);
        WrittenWords written(1, 1);
        c.add(written, words);
        c.afterwards(card);
        auto looper = card.openLooper();
        const Member m = layerAt(c.layer);
        const std::optional<std::string> hash = written.sha256(*looper, m);
        if (!c.told) {
            EXPECT_FALSE(hash);
            continue;
        }
        ASSERT_TRUE(hash);
        EXPECT_EQ(*hash, Sha256::of(card.readSectors(FIRST, c.layer)));
    }
}

// Every sampled sector is checked against the card: a word changed in any one of them after
// it was written (the write lost on the way) leaves the hash untold.
TEST(WrittenWords, ASampledSectorThatDiffersOnTheCardTellsNothing) {
    RecordedCard card;
    const std::uint64_t sectors = 3 * 2048;
    const Bytes words = randomWords(sectors, 9);
    card.writeSectors(FIRST, words);
    WrittenWords written(1, 1);
    written.add(0, words);
    // One sector in every 2048 is sampled, from a random start among the first 2048: a word
    // changed in each of those reaches the sample wherever it lies.
    Bytes changed = card.readSectors(FIRST, 2048);
    for (std::size_t i = 0; i < changed.size(); i += SECTOR_SIZE)
        changed[i] ^= 1;
    card.writeSectors(FIRST, changed);
    auto looper = card.openLooper();
    EXPECT_FALSE(written.sha256(*looper, layerAt(sectors)));
}

} // namespace
