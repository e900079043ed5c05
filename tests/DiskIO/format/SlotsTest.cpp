// SPDX-License-Identifier: GPL-3.0-or-later
// The slot table and slot headers on a card image.
#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/StructLayout.h"
#include "tests/DiskIO/CardImage.h"
#include "tests/support/ScopedDiagnostics.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>

using namespace DiskSectorLayout;

namespace {

// A slot table block holding the given (SizeInMB, FirstSector) pairs at pair positions 0, 1...
Bytes tableBlock(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs,
                 int firstPair = 0) {
    // Pair k has its size at byte 4 + 8k and its first sector at 8 + 8k. Pair 61 thus fills bytes
    // 492 to 499 and pair 62 bytes 500 to 507, so firstPair plus the number of pairs may not
    // exceed 63, or the pairs would run into the checksum word at 508.
    Bytes block(512, 0);
    std::copy_n("SLOT", 4, block.begin());
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        StructLayout::putU32(&block[4 + 8 * (firstPair + k)], pairs[k].first);
        StructLayout::putU32(&block[8 + 8 * (firstPair + k)], pairs[k].second);
    }
    // Comes last because the sum covers the 508 bytes before it.
    StructLayout::putU32(&block[508], calcChecksum(ByteView(block).first(508)));
    return block;
}

// Reduces the decoded table to plain number pairs in list order, so that a test can compare the
// whole list in one expectation.
std::vector<std::pair<std::int64_t, std::int64_t>> listed(const NamedItems& table) {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const Value& slot : table["Slots"].list())
        out.emplace_back(slot["SizeInMB"].toInt(), slot["FirstSector"].toInt());
    return out;
}

using Pairs = std::vector<std::pair<std::int64_t, std::int64_t>>;

// A pair counts only when both its size and its first sector are above zero. The list closes up
// over the others, so the pair at position 2 becomes entry 1.
TEST(SlotTable, OnlyCountingPairsAreListedWithoutGaps) {
    EXPECT_EQ(listed(parseSlotsInfoBlock(tableBlock({{10, 2048}, {0, 7168}, {10, 12288}}))),
              (Pairs{{10, 2048}, {10, 12288}}));
    EXPECT_EQ(listed(parseSlotsInfoBlock(tableBlock({{10, 0}, {0, 2048}}))), Pairs{});
    EXPECT_EQ(listed(parseSlotsInfoBlock(tableBlock({{10, 2048}}, 62))).size(),
              0u); // the last pair, at bytes 500 to 507, is never read
    // Pair 61 is the last position that the parser reads, one before the pair ignored above.
    EXPECT_EQ(listed(parseSlotsInfoBlock(tableBlock({{10, 2048}}, 61))), (Pairs{{10, 2048}}));
}

TEST(SlotTable, DamageAndSize) {
    Bytes block = tableBlock({{10, 2048}});
    // Byte 20 is in the size word of pair 2, whose first sector is zero. The pair would be dropped
    // from the list anyway, so the checksum alone reveals the change.
    block[20] ^= 1;
    // The inner handler checks the message and throws the exception on, so one call tests both the
    // text and the type.
    EXPECT_THROW(
        {
            try {
                parseSlotsInfoBlock(block);
            } catch (const ChecksumException& e) {
                EXPECT_EQ(std::string(e.what()).rfind("SlotsInfoBlock had incorrect checksum.", 0),
                          0u);
                throw;
            }
        },
        ChecksumException);
    EXPECT_THROW(parseSlotsInfoBlock(Bytes(500, 0)), InvalidSector);
    // The 63 pairs fill bytes 4 to 507, so a record with more entries has no room in the sector
    // and encoding it must fail.
    NamedItems tooMany = makeValidSlotsInfoBlock(1, 64);
    EXPECT_THROW(convertSlotsInfoToData(tooMany), std::invalid_argument);
}

// A card with two listed slots and a skipped pair between them: slot 0 is pair 0 at sector 2048,
// slot 1 is pair 2 at sector 22528. List numbers and pair positions therefore differ, and code
// that mixes them up fails here.
class SlotsOnCard : public ::testing::Test {
  protected:
    void SetUp() override {
        card.writeSectors(128, tableBlock({{10, 2048}, {0, 7168}, {10, 22528}}));
        for (auto [slot, first] : {std::pair{0, 2048}, std::pair{1, 22528}})
            card.writeSectors(first, convertSlotHeaderToData(makeValidSlotHeader(slot, 10, first)));
        // Opened last, so the looper finds the finished table and both headers on the card.
        looper = card.openLooper();
    }

    ScopedDiagnostics quiet;
    CardImage card{1ull << 30, 0};
    // Declared after card, so it is destroyed while the image still exists.
    std::unique_ptr<LooperDisk> looper;
};

TEST_F(SlotsOnCard, SlotNumbersArePositionsInTheList) {
    EXPECT_EQ(looper->getSlotHeaderSizeAndAddress(1)["FirstSector"].toInt(), 22528);
    EXPECT_EQ(looper->getSlotHeader(1)["StartedAs"].toInt(), 1);
    // 2 is a position in the block but not in the list, which holds two entries, so it is out of
    // range.
    EXPECT_THROW(looper->getSlotHeader(2), std::out_of_range);
}

TEST_F(SlotsOnCard, SwapExchangesThePairsInPlace) {
    const Bytes before = card.readSectors(128, 1);
    looper->swapSlots(0, 1);
    looper->flush();
    const Bytes block = card.readSectors(128, 1);
    // The skipped pair keeps its place and words; the listed pairs trade places around it.
    EXPECT_EQ(block, tableBlock({{10, 22528}, {0, 7168}, {10, 2048}}));
    EXPECT_EQ(looper->getSlotHeader(0)["ThisAddress"].toInt(), 22528); // headers stay put
    EXPECT_THROW(looper->swapSlots(0, 2), std::out_of_range);
    // A swap is its own inverse. Comparing raw sectors also covers the checksum and the skipped
    // pair's words.
    looper->swapSlots(1, 0);
    looper->flush();
    EXPECT_EQ(card.readSectors(128, 1), before);
}

// Any sequence of swaps and moves keeps every pair of the table: the listed ones only change
// places among the listed positions, skipped pairs and the 63rd stay as read, each listed entry
// still points at its own slot's header, and the inverse sequence gives the first bytes back.
TEST(SlotReorder, RandomSwapsAndMovesKeepEveryEntry) {
    ScopedDiagnostics quiet;
    constexpr std::uint32_t MB = 4; // a slot's size
    // A megabyte is 2048 sectors, so slots of 4 MB start 8192 sectors apart: 2048, 10240, 18432
    // and so on.
    const auto firstOf = [](int i) { return std::uint32_t(2048 + i * MB * 2048); };
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs; // from pair 0 on
    };
    std::vector<Case> cases;
    // Fills all 63 pairs though only 62 are listed, so the last one looks valid and still must not
    // move.
    Case full{"62 presets and the blank canvas, the 63rd pair filled", {}};
    for (int i = 0; i < 63; ++i)
        full.pairs.emplace_back(MB, firstOf(i));
    cases.push_back(full);
    Case sixtyTwo{"61 presets and the blank canvas", {}};
    for (int i = 0; i < 62; ++i)
        sixtyTwo.pairs.emplace_back(MB, firstOf(i));
    cases.push_back(sixtyTwo);
    Case skipped{"skipped pairs in the middle", {}};
    // Pair 7 has no size and pair 12 no first sector, the two ways of not counting, which leaves
    // 18 of the 20 pairs listed.
    for (int i = 0; i < 20; ++i)
        skipped.pairs.emplace_back(i == 7 ? 0 : MB, i == 12 ? 0 : firstOf(i));
    cases.push_back(skipped);

    // A fixed seed repeats the same steps on each run, so a failure can be reproduced.
    std::mt19937 random(20270104);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 64 slots of 4 MB and 128 MB more make 384 MB. Pair 62 starts 1 + 62 * 4 = 249 MB into
        // the partition, so its slot still fits.
        CardImage card{(1ull << 20) * MB * 64 + (1ull << 27), 0};
        const Bytes table = tableBlock(c.pairs);
        card.writeSectors(128, table);
        std::vector<std::uint32_t> listedFirst; // the listed slots' first sectors, in order
        // Applies the parser's own rule, including the limit of 62, so that listedFirst matches
        // the looper's slot numbers. Each header gets its place in that list as its number, not
        // its pair position.
        for (std::size_t k = 0; k < std::min<std::size_t>(c.pairs.size(), 62); ++k)
            if (c.pairs[k].first > 0 && c.pairs[k].second > 0) {
                listedFirst.push_back(c.pairs[k].second);
                card.writeSectors(c.pairs[k].second,
                                  convertSlotHeaderToData(makeValidSlotHeader(
                                      int(listedFirst.size() - 1), MB, c.pairs[k].second)));
            }
        auto looper = card.openLooper();
        const int n = int(listedFirst.size());
        std::vector<std::function<void()>> inverses;
        // A plain model of the table: each step is applied both here and to the looper, and the
        // two must agree at the end.
        std::vector<std::uint32_t> expected = listedFirst;
        for (int step = 0; step < 200; ++step) {
            // a and b may be equal, so swaps and moves that change nothing are part of the
            // sequence.
            const int a = int(random() % n), b = int(random() % n);
            if (random() % 2) {
                looper->swapSlots(a, b);
                std::swap(expected[a], expected[b]);
                // a and b are captured by value because they change with each step. The looper is
                // captured by reference and outlives the list's use below.
                inverses.push_back([&, a, b] { looper->swapSlots(a, b); });
            } else {
                // The entry is taken out and put back so that it ends at position b, and those
                // between shift by one: moving 0 to 2 turns p, q, r into q, r, p. Moving b to a
                // undoes it.
                looper->moveSlot(a, b);
                const std::uint32_t moved = expected[a];
                expected.erase(expected.begin() + a);
                expected.insert(expected.begin() + b, moved);
                inverses.push_back([&, a, b] { looper->moveSlot(b, a); });
            }
        }
        looper->flush();
        const Bytes block = card.readSectors(128, 1);
        std::vector<std::uint32_t> nowFirst;
        for (int k = 0; k < 63; ++k) {
            const std::uint32_t size = StructLayout::readU32(block, 4 + 8 * k);
            const std::uint32_t first = StructLayout::readU32(block, 8 + 8 * k);
            // Positions behind the case's pairs were written as zeros and have to stay zero.
            const auto was = k < int(c.pairs.size()) ? c.pairs[k] : std::pair{0u, 0u};
            if (k < 62 && was.first > 0 && was.second > 0) {
                nowFirst.push_back(first);
                EXPECT_EQ(size, MB) << k;
            } else {
                EXPECT_EQ(std::pair(size, first), was) << "pair " << k << " moved";
            }
        }
        EXPECT_EQ(nowFirst, expected);
        for (int slot = 0; slot < n; ++slot)
            ASSERT_EQ(looper->getSlotHeader(slot)["ThisAddress"].toInt(), expected[slot]);
        // Runs from the last change to the first, since each inverse is only right for the order
        // its own step left behind.
        for (auto undo = inverses.rbegin(); undo != inverses.rend(); ++undo)
            (*undo)();
        looper->flush();
        EXPECT_EQ(card.readSectors(128, 1), table);
    }
}

// An order needs each list number exactly once, here 0 and 1. The three tried are too short,
// repeat an entry, or use 2, which is a pair position but not a list number.
TEST(SlotReorder, AnOrderThatIsNoPermutationIsRefused) {
    const Bytes table = tableBlock({{10, 2048}, {0, 7168}, {10, 12288}});
    EXPECT_THROW(reorderSlotsInfoBlock(table, {0}), std::invalid_argument);
    EXPECT_THROW(reorderSlotsInfoBlock(table, {1, 1}), std::invalid_argument);
    EXPECT_THROW(reorderSlotsInfoBlock(table, {0, 2}), std::invalid_argument);
    // The order {1, 0} is valid, so only the damage can cause the refusal. Reordering anyway would
    // put a correct checksum over the damaged bytes.
    Bytes damaged = table;
    damaged[20] ^= 1;
    EXPECT_THROW(reorderSlotsInfoBlock(damaged, {1, 0}), ChecksumException);
}

TEST_F(SlotsOnCard, AHeaderIsOnlyWrittenBackIntoItsOwnSlot) {
    const Bytes before = card.readSectors(2048, 1);
    NamedItems other = looper->getSlotHeader(1);
    // Slot 1's header names sector 22528 as its address, while the table places slot 0 at 2048.
    EXPECT_THROW(looper->writeSlotHeader(0, other), LooperException);
    NamedItems resized = looper->getSlotHeader(0);
    // The table gives this slot 10 MB, so a header claiming 11 contradicts it.
    resized["MBLength"] = 11;
    EXPECT_THROW(looper->writeSlotHeader(0, resized), LooperException);
    EXPECT_EQ(card.readSectors(2048, 1), before);
}

TEST_F(SlotsOnCard, RewriteKeepsStrayBitsAndStoresFieldsExactly) {
    Bytes block = card.readSectors(2048, 1);
    block[12] |= 0xC0;  // Flags bits 30 and 31
    block[300] = 0xEE;  // behind the declared fields
    block[508] ^= 0xFF; // a wrong checksum is read without complaint
    card.writeSectors(2048, block);

    NamedItems h = looper->getSlotHeader(0);
    // The name field has 16 bytes, 72 to 87, so the last four of these 20 letters are cut.
    h["SlotName"] = "ABCDEFGHIJKLMNOPQRST";
    h["VarispeedExp1"] = -1;
    looper->writeSlotHeader(0, h);
    const Bytes written = card.readSectors(2048, 1);
    EXPECT_EQ(written[12] & 0xC0, 0xC0);
    // Stray bits inside a declared field survive the rewrite, but bytes 132 to 507 are padding and
    // are written as zeros.
    EXPECT_EQ(written[300], 0);
    EXPECT_EQ(std::string(written.begin() + 72, written.begin() + 88), "ABCDEFGHIJKLMNOP");
    // The field is signed, so -1 is stored with all 32 bits set.
    EXPECT_EQ(StructLayout::readU32(written, 100), 0xFFFFFFFFu);
    EXPECT_EQ(StructLayout::readU32(written, 508), calcChecksum(ByteView(written).first(508)));
    EXPECT_EQ(looper->getSlotHeader(0)["VarispeedExp1"].toInt(), -1);

    h["SlotName"] = "short";
    looper->writeSlotHeader(0, h);
    EXPECT_EQ(looper->getSlotHeader(0)["SlotName"].bytes(),
              std::string("short") + std::string(11, '\0'));
}

// A block already encoded (a backup's) goes on byte for byte, also over a damaged header, and
// only when its checksum is right and it lies where the slot table places the slot.
TEST_F(SlotsOnCard, AnEncodedBlockGoesOnAsItIsOnlyWhenItChecks) {
    // Recomputes the checksum on a copy, so that a block changed in one place is judged for that
    // change and not for its sum.
    const auto sealed = [](Bytes block) {
        StructLayout::putU32(&block[508], calcChecksum(ByteView(block).first(508)));
        return block;
    };
    Bytes header = card.readSectors(2048, 1);
    header[300] = 0xEE; // behind the declared fields: a decode and encode would drop it
    header = sealed(header);
    // Overwrites the header on the card with a block that is no valid header, to show that the
    // write does not depend on the old one.
    card.writeSectors(2048, Bytes(512, 0x5A));
    looper->writeSlotHeaderSector(0, header);
    EXPECT_EQ(card.readSectors(2048, 1), header);

    Bytes superBlock = card.readSectors(0, 1);
    // Byte 200 is in the superblock's padding, so it too would be lost in a decode and encode.
    superBlock[200] ^= 0x01;
    superBlock = sealed(superBlock);
    looper->writeSuperBlockSector(superBlock);
    EXPECT_EQ(card.readSectors(0, 1), superBlock);

    Bytes badChecksum = header;
    badChecksum[100] ^= 1;
    Bytes badMagic = superBlock;
    badMagic[0] = 'X';
    struct Refused {
        const char* what;
        std::function<void()> write;
    };
    const Refused refused[] = {
        {"a header with a wrong checksum", [&] { looper->writeSlotHeaderSector(0, badChecksum); }},
        {"another slot's header", [&] { looper->writeSlotHeaderSector(1, header); }},
        {"a header of more MB than the slot",
         [&] {
             Bytes wide = card.readSectors(2048, 1);
             StructLayout::putU32(&wide[4], 11); // MBLength
             looper->writeSlotHeaderSector(0, sealed(wide));
         }},
        {"a short block", [&] { looper->writeSlotHeaderSector(0, ByteView(header).first(511)); }},
        {"a superblock with a wrong checksum",
         [&] {
             Bytes damaged = superBlock;
             damaged[40] ^= 1;
             looper->writeSuperBlockSector(damaged);
         }},
        {"a superblock of another magic", [&] { looper->writeSuperBlockSector(sealed(badMagic)); }},
    };
    // These 24577 sectors take in the superblock, the table at 128 and the headers at 2048 and
    // 22528, so a refused write that landed at any of them would show.
    const Bytes before = card.readSectors(0, 2048 + 22528 + 1);
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_THROW(r.write(), LooperException);
        EXPECT_EQ(card.readSectors(0, 2048 + 22528 + 1), before);
    }
}

TEST_F(SlotsOnCard, ADamagedTableStopsEveryHeaderOperation) {
    Bytes table = card.readSectors(128, 1);
    // Byte 9 belongs to the first sector of pair 0, and the checksum is left as it was.
    table[9] ^= 1;
    card.writeSectors(128, table);
    EXPECT_THROW(looper->getSlotHeader(0), ChecksumException);
    // The record is valid for slot 0, so the exception comes from the table, which is checked
    // before anything is written.
    EXPECT_THROW(looper->writeSlotHeader(0, makeValidSlotHeader(0, 10, 2048)), ChecksumException);
}

} // namespace
