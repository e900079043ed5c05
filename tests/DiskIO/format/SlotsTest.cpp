// SPDX-License-Identifier: GPL-3.0-or-later
// The slot table and slot headers on a card image.
#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/StructLayout.h"
#include "tests/DiskIO/CardImage.h"
#include "tests/support/ScopedDiagnostics.h"

#include <functional>
#include <gtest/gtest.h>

using namespace DiskSectorLayout;

namespace {

// A slot table block holding the given (SizeInMB, FirstSector) pairs at pair positions 0, 1...
Bytes tableBlock(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs,
                 int firstPair = 0) {
    Bytes block(512, 0);
    std::copy_n("SLOT", 4, block.begin());
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        StructLayout::putU32(&block[4 + 8 * (firstPair + k)], pairs[k].first);
        StructLayout::putU32(&block[8 + 8 * (firstPair + k)], pairs[k].second);
    }
    StructLayout::putU32(&block[508], calcChecksum(ByteView(block).first(508)));
    return block;
}

std::vector<std::pair<std::int64_t, std::int64_t>> listed(const NamedItems& table) {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const Value& slot : table["Slots"].list())
        out.emplace_back(slot["SizeInMB"].toInt(), slot["FirstSector"].toInt());
    return out;
}

using Pairs = std::vector<std::pair<std::int64_t, std::int64_t>>;

TEST(SlotTable, OnlyCountingPairsAreListedWithoutGaps) {
    EXPECT_EQ(listed(parseSlotsInfoBlock(tableBlock({{10, 2048}, {0, 7168}, {10, 12288}}))),
              (Pairs{{10, 2048}, {10, 12288}}));
    EXPECT_EQ(listed(parseSlotsInfoBlock(tableBlock({{10, 0}, {0, 2048}}))), Pairs{});
    EXPECT_EQ(listed(parseSlotsInfoBlock(tableBlock({{10, 2048}}, 62))).size(),
              0u); // the last pair, at bytes 500 to 507, is never read
    EXPECT_EQ(listed(parseSlotsInfoBlock(tableBlock({{10, 2048}}, 61))), (Pairs{{10, 2048}}));
}

TEST(SlotTable, DamageAndSize) {
    Bytes block = tableBlock({{10, 2048}});
    block[20] ^= 1;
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
    NamedItems tooMany = makeValidSlotsInfoBlock(1, 64);
    EXPECT_THROW(convertSlotsInfoToData(tooMany), std::invalid_argument);
}

class SlotsOnCard : public ::testing::Test {
  protected:
    void SetUp() override {
        card.writeSectors(128, tableBlock({{10, 2048}, {0, 7168}, {10, 22528}}));
        for (auto [slot, first] : {std::pair{0, 2048}, std::pair{1, 22528}})
            card.writeSectors(first, convertSlotHeaderToData(makeValidSlotHeader(slot, 10, first)));
        looper = card.openLooper();
    }

    ScopedDiagnostics quiet;
    CardImage card{1ull << 30, 0};
    std::unique_ptr<LooperDisk> looper;
};

TEST_F(SlotsOnCard, SlotNumbersArePositionsInTheList) {
    EXPECT_EQ(looper->getSlotHeaderSizeAndAddress(1)["FirstSector"].toInt(), 22528);
    EXPECT_EQ(looper->getSlotHeader(1)["StartedAs"].toInt(), 1);
    EXPECT_THROW(looper->getSlotHeader(2), std::out_of_range);
}

TEST_F(SlotsOnCard, SwapWritesOnlyTheCountingEntries) {
    looper->swapSlots(0, 1);
    looper->flush();
    const Bytes block = card.readSectors(128, 1);
    const std::vector<std::uint32_t> words{
        StructLayout::readU32(block, 4), StructLayout::readU32(block, 8),
        StructLayout::readU32(block, 12), StructLayout::readU32(block, 16)};
    EXPECT_EQ(words, (std::vector<std::uint32_t>{10, 22528, 10, 2048}));
    for (std::size_t at = 20; at < 508; ++at)
        ASSERT_EQ(block[at], 0) << at;
    EXPECT_EQ(looper->getSlotHeader(0)["ThisAddress"].toInt(), 22528); // headers stay put
    EXPECT_THROW(looper->swapSlots(0, 2), std::out_of_range);
}

TEST_F(SlotsOnCard, AHeaderIsOnlyWrittenBackIntoItsOwnSlot) {
    const Bytes before = card.readSectors(2048, 1);
    NamedItems other = looper->getSlotHeader(1);
    EXPECT_THROW(looper->writeSlotHeader(0, other), LooperException);
    NamedItems resized = looper->getSlotHeader(0);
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
    h["SlotName"] = "ABCDEFGHIJKLMNOPQRST";
    h["VarispeedExp1"] = -1;
    looper->writeSlotHeader(0, h);
    const Bytes written = card.readSectors(2048, 1);
    EXPECT_EQ(written[12] & 0xC0, 0xC0);
    EXPECT_EQ(written[300], 0);
    EXPECT_EQ(std::string(written.begin() + 72, written.begin() + 88), "ABCDEFGHIJKLMNOP");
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
    const auto sealed = [](Bytes block) {
        StructLayout::putU32(&block[508], calcChecksum(ByteView(block).first(508)));
        return block;
    };
    Bytes header = card.readSectors(2048, 1);
    header[300] = 0xEE; // behind the declared fields: a decode and encode would drop it
    header = sealed(header);
    card.writeSectors(2048, Bytes(512, 0x5A));
    looper->writeSlotHeaderSector(0, header);
    EXPECT_EQ(card.readSectors(2048, 1), header);

    Bytes superBlock = card.readSectors(0, 1);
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
    const Bytes before = card.readSectors(0, 2048 + 22528 + 1);
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_THROW(r.write(), LooperException);
        EXPECT_EQ(card.readSectors(0, 2048 + 22528 + 1), before);
    }
}

TEST_F(SlotsOnCard, ADamagedTableStopsEveryHeaderOperation) {
    Bytes table = card.readSectors(128, 1);
    table[9] ^= 1;
    card.writeSectors(128, table);
    EXPECT_THROW(looper->getSlotHeader(0), ChecksumException);
    EXPECT_THROW(looper->writeSlotHeader(0, makeValidSlotHeader(0, 10, 2048)), ChecksumException);
}

} // namespace
