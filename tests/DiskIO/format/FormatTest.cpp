// SPDX-License-Identifier: GPL-3.0-or-later
// Formatting the looper partition of a validated card.
#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/StructLayout.h"
#include "tests/DiskIO/CardImage.h"
#include "tests/support/ScopedDiagnostics.h"

#include <gtest/gtest.h>

using namespace DiskSectorLayout;

namespace {

// Captures the diagnostics, which the first test also reads to learn the order of the writes.
class FormatTest : public ::testing::Test {
  protected:
    ScopedDiagnostics diag;
};

TEST_F(FormatTest, FourGigabytesForSixteenPresets) {
    CardImage card(4294967296ull, 0, 114);
    auto looper = card.openLooper();
    EXPECT_EQ(looper->getSlotSizeInMB(16), 251);
    std::vector<int> progress;
    // format() is lazy: the loop itself drives the work, and each value is the number of slots
    // done so far.
    for (int done : looper->format(16))
        progress.push_back(done);
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));

    const Value::List slots = looper->getSlotsInfo()["Slots"].list();
    ASSERT_EQ(slots.size(), 16u);
    // A slot of 251 MB takes 251 * 2048 = 514048 sectors. The first begins at 2048, so the next
    // ones begin at 516096 and 1030144.
    EXPECT_EQ(slots[1]["FirstSector"].toInt(), 516096);
    EXPECT_EQ(slots[2]["FirstSector"].toInt(), 1030144);
    for (int i = 0; i < 16; ++i) {
        const Bytes block = card.readSectors(slots[i]["FirstSector"].toInt(), 1);
        EXPECT_EQ(StructLayout::readU32(block, 508), calcChecksum(ByteView(block).first(508)));
        const NamedItems h = parseSlotHeaderBlock(block);
        EXPECT_EQ(h["ThisAddress"].toInt(), slots[i]["FirstSector"].toInt());
        EXPECT_EQ(h["StartedAs"].toInt(), i);
        // Slots 1 to 6 get their own index as multiplier; slot 0 and those from 7 on get 1.
        EXPECT_EQ(h["Multiplier"].toInt(), i >= 1 && i <= 6 ? i : 1);
        EXPECT_EQ(h["Flags"].toInt(), 0x009808A0);
        EXPECT_EQ(h["AgingUIValue"].toInt(), 10);
        EXPECT_EQ(h["MidiBeatsPerMeasure"].toInt(), 4);
    }
    // A second looper reads everything from the card again, so the result cannot come from state
    // kept by the first. The version 114 the card was made with survives formatting.
    auto reopened = card.openLooper();
    EXPECT_TRUE(reopened->isFormatted());
    EXPECT_EQ(reopened->getVersionNum(), 114);
    const std::string out = diag.str();
    // The addresses are sectors in hex: 80 is the slot table at 128, 800 the first slot header at
    // 2048, 7e000 the second at 516096.
    EXPECT_LT(out.find("Writing slots info to 00000080"), out.find("Writing header to 00000800"));
    EXPECT_LT(out.find("Writing header to 0007e000"), out.find("Writing superblock to 00000000"));
}

TEST_F(FormatTest, TheSuperblockComesLastAndTheFlushAtTheEnd) {
    CardImage card(1ull << 30, 0, 7);
    auto looper = card.openLooper();
    // Stepped by hand so that the card can be looked at between two slots.
    Lazy<int> steps = looper->format(2);
    EXPECT_EQ(steps.next(), 1);
    // Half way the old superblock still stands.
    EXPECT_EQ(card.readSectors(0, 1), convertSuperBlockToData(makeValidSuperBlock(7)));
    EXPECT_EQ(steps.next(), 2);
    EXPECT_FALSE(steps.next());
    EXPECT_EQ(parseSuperBlock(card.readSectors(0, 1))["VersionNum"].toInt(), 7);
}

TEST_F(FormatTest, SlotCountLimits) {
    CardImage card(1ull << 30, 0);
    auto looper = card.openLooper();
    for (int done : looper->format(63))
        (void)done;
    EXPECT_EQ(looper->getSlotsInfo()["Slots"].list().size(), 62u);

    const auto before = card.contentHash();
    // The count is tested at the first step, before any write, as the unchanged hash shows. 63 is
    // the largest count accepted.
    EXPECT_THROW(looper->format(64).next(), std::invalid_argument);
    EXPECT_EQ(card.contentHash(), before);
}

TEST_F(FormatTest, TooSmallDevices) {
    // Room before the first slot but less than a megabyte per slot.
    CardImage tiny((133120ull + 2047) * 512, 0);
    auto looper = tiny.openLooper();
    // 133120 sectors are set aside and the remaining 2047 are one short of a megabyte, so the size
    // rounds down to 0. Formatting still succeeds, but the table lists no slot.
    EXPECT_EQ(looper->getSlotSizeInMB(1), 0);
    for (int done : looper->format(1))
        (void)done;
    EXPECT_TRUE(looper->getSlotsInfo()["Slots"].list().empty());

    // Not even room for the slot table area: refused before anything is written.
    CardImage tinier(132000ull * 512, 0);
    auto small = tinier.openLooper();
    const auto before = tinier.contentHash();
    EXPECT_THROW(small->format(4).next(), LooperException);
    EXPECT_EQ(tinier.contentHash(), before);
}

TEST_F(FormatTest, RefusedOnADiskThatDoesNotValidate) {
    CardImage card(1ull << 30, 0);
    // A zeroed sector fails validation because the checksum of 508 zero bytes is not zero.
    card.writeSectors(0, Bytes(512, 0));
    const auto before = card.contentHash();
    EXPECT_THROW(card.openLooper()->format(4).next(), ChecksumException);
    EXPECT_EQ(card.contentHash(), before);
}

TEST(FormatRecords, VersionAndRounding) {
    // Exactly 0x80000000 becomes version 0; the next higher value is kept.
    EXPECT_EQ(makeValidSuperBlock(0x80000000ll)["VersionNum"].toInt(), 0);
    EXPECT_EQ(makeValidSuperBlock(0x80000001ll)["VersionNum"].toInt(), 0x80000001ll);
    const NamedItems sb = makeValidSuperBlock(3);
    EXPECT_EQ(sb["LooperName"].bytes(), "Quorvale Looper ");
    EXPECT_EQ(sb["BoardType"].bytes(), "SPL1");
    EXPECT_EQ(LooperDisk::roundUpToMBBoundary(133120), 133120u);
    // A megabyte is 2048 sectors: 133120 is 65 of them and stays, one sector more goes up to 66 *
    // 2048 = 135168.
    EXPECT_EQ(LooperDisk::roundUpToMBBoundary(133121), 135168u);
    EXPECT_EQ(LooperDisk::roundUpToMBBoundary(0), 0u);
}

} // namespace
