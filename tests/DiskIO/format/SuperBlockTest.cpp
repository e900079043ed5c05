// SPDX-License-Identifier: GPL-3.0-or-later
// The superblock, its validation, and the partition-relative sector I/O of LooperDisk.
#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "DiskIO/format/StructLayout.h"
#include "tests/DiskIO/CardImage.h"
#include "tests/DiskIO/RecordingDisk.h"
#include "tests/support/ScopedDiagnostics.h"

#include <gtest/gtest.h>

using namespace DiskSectorLayout;

namespace {

// Covers how the superblock is checked, decoded and rewritten, and how LooperDisk lets writes
// through only once it has validated. The tests put a block on a card image, open a looper over it
// and then compare the card's bytes, the captured diagnostics or a log of disk calls. Sector
// numbers given to the card and the looper count from device sector 131072, so sector 0 appears in
// the log as 131072. The option word tests work on bit vectors alone and need no card.
class SuperBlockTest : public ::testing::Test {
  protected:
    // A superblock block with the given change, its checksum made correct again.
    void writeSuperBlock(const std::function<void(NamedItems&)>& change) {
        // The change is made to the record before encoding, so a block that fails to validate does
        // so for the changed field and not for its checksum.
        NamedItems sb = makeValidSuperBlock(114);
        change(sb);
        card.writeSectors(0, convertSuperBlockToData(sb));
    }

    CardImage card{4294967296ull, 4};
    ScopedDiagnostics diag;
};

TEST_F(SuperBlockTest, AZeroSectorNeverValidatesAndIsNeverWritten) {
    // The sum of 508 zero bytes is 01FCF906, not 0, so an empty sector cannot pass as valid. In
    // the message below, the computed sum follows "Got" and the stored word follows "expected".
    card.writeSectors(0, Bytes(512, 0));
    auto looper = card.openLooper();
    EXPECT_FALSE(looper->isFormatted());
    EXPECT_FALSE(looper->OurDisk().SafeToWrite());
    // The write is refused because validation failed and left the disk unmarked.
    EXPECT_THROW(looper->writeRawSectors(5000, Bytes(512, 1)), WriteRefused);
    EXPECT_EQ(card.readSectors(5000, 1), Bytes(512, 0));
    try {
        looper->getSuperBlock();
        FAIL();
    } catch (const ChecksumException& e) {
        EXPECT_STREQ(e.what(),
                     "SuperBlock had incorrect checksum. Got 01FCF906, expected 00000000");
    }
}

TEST_F(SuperBlockTest, OnlyVersionSixValidates) {
    for (std::int64_t version : {5, 7}) {
        writeSuperBlock([&](NamedItems& sb) { sb["DiskFormatVersion"] = version; });
        // Drops the previous round's text, so the search below sees only what this opening
        // printed.
        diag.clear();
        EXPECT_FALSE(card.openLooper()->isFormatted());
        EXPECT_NE(diag.str().find("Disk Format Version:" + std::to_string(version) +
                                  "\nDisk format version not recognized.\n"),
                  std::string::npos)
            << diag.str();
    }
    // With another header the check ends before the version is looked at, hence no version line in
    // the output.
    writeSuperBlock([](NamedItems& sb) { sb["header"] = "QRV2"; });
    diag.clear();
    EXPECT_FALSE(card.openLooper()->isFormatted());
    EXPECT_EQ(diag.str().find("Disk Format Version"), std::string::npos);

    // The same block without a change does validate, so the refusals above came from the changed
    // fields.
    writeSuperBlock([](NamedItems&) {});
    auto looper = card.openLooper();
    EXPECT_TRUE(looper->isFormatted());
    EXPECT_TRUE(looper->OurDisk().SafeToWrite());
}

TEST_F(SuperBlockTest, ValidationIsRememberedByTheDisk) {
    // The recording disk writes into this list through a pointer, so it is declared first and
    // outlives the looper.
    std::vector<std::string> log;
    LooperDisk looper(std::make_unique<RecordingDisk>(card.openDisk(), &log));
    looper.writeRawSectors(128 + 5, Bytes(512, 7)); // validates first
    // Sector 128 + 5 becomes 131072 + 133 = 131205. The read before it is the validation, which
    // the first write sets off. Read entries end in a sector count, write entries in bytes.
    EXPECT_EQ(log, (std::vector<std::string>{"read 131072 1", "write 131205 512"}));
    card.writeSectors(0, Bytes(512, 0)); // damaged behind the program's back
    log.clear();
    looper.writeRawSectors(3000, Bytes(512, 7));
    // No read comes before this write: the earlier result stands although the superblock is now
    // damaged.
    EXPECT_EQ(log, (std::vector<std::string>{"write 134072 512"}));
    log.clear();
    looper.readRawSectors(0, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"read 131072 1"}));
}

TEST_F(SuperBlockTest, LooperNameIsFilledOrCut) {
    auto looper = card.openLooper();
    looper->setLooperName("abc");
    EXPECT_EQ(looper->getLooperName(), std::string("abc") + std::string(13, '\0'));
    looper->setLooperName("ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(looper->getLooperName(), "ABCDEFGHIJKLMNOP");
    // The test makes no flush call before this read, so setLooperName has to bring the block to
    // the card itself.
    const Bytes block = card.readSectors(0, 1);
    EXPECT_EQ(std::string(block.begin() + 20, block.begin() + 36), "ABCDEFGHIJKLMNOP");
}

TEST_F(SuperBlockTest, WritingRefreshesTheChecksumAndClearsThePadding) {
    Bytes block = convertSuperBlockToData(makeValidSuperBlock(114));
    // The padding runs from byte 72 to 507. The sum is made to fit again below, so the block reads
    // normally despite the stray byte.
    block[100] = 0xAB; // inside the zero area, covered by the checksum
    StructLayout::putU32(block.data() + 508, calcChecksum(ByteView(block).first(508)));
    card.writeSectors(0, block);
    auto looper = card.openLooper();
    NamedItems sb = looper->getSuperBlock(); // read normally
    // Encoding computes the checksum anew, so the value held by the record has no effect on the
    // block.
    sb["CheckSum"] = 0;                      // stale
    sb["ErrorCode"] = 9;
    looper->writeSuperBlock(sb);
    const Bytes written = card.readSectors(0, 1);
    EXPECT_EQ(written[100], 0);
    EXPECT_EQ(StructLayout::readU32(written, 56), 9u);
    EXPECT_EQ(StructLayout::readU32(written, 508), calcChecksum(ByteView(written).first(508)));
    EXPECT_NO_THROW(parseSuperBlock(written));
}

TEST_F(SuperBlockTest, WrongLengthAndUnencodableValues) {
    EXPECT_THROW(parseSuperBlock(Bytes(511, 0)), InvalidSector);
    EXPECT_THROW(checkBlockChecksum(Bytes(513, 0), 0, "SuperBlock"), InvalidSector);
    auto looper = card.openLooper();
    NamedItems sb = looper->getSuperBlock();
    // 2^32 is one more than a 32-bit word can hold. Encoding throws before the card is touched, so
    // the old block remains.
    sb["MIDIChannel"] = 0x100000000ll;
    const Bytes before = card.readSectors(0, 1);
    EXPECT_THROW(looper->writeSuperBlock(sb), std::out_of_range);
    EXPECT_EQ(card.readSectors(0, 1), before);
}

// The option words' declarations: each setting's bits lie where the card keeps them, and the
// inverted switches read on while their bit is 0.
TEST(SuperBlockOptionWords, SettingsLieWhereTheCardKeepsThem) {
    struct Case {
        const char* setting;
        std::uint32_t mask;
        bool inverted;
    };
    for (const Case& c :
         {Case{"Mix", 0x1, false}, Case{"StopMode", 0x60, false}, Case{"SlotValid", 0x800, false},
          Case{"VarExpMap", 0xC000, false}, Case{"ExpMap", 0x30000, false},
          Case{"RateInterval", 0x3C0000, false}, Case{"MidiPrimaryBeat", 0xC00000, false},
          Case{"acceptProgramChange", 0x1000000, true}, Case{"MidiStartPlay", 0x8000000, true},
          Case{"MidiStopActive", 0x10000000, true}, Case{"RateMap", 0x60000000, false},
          Case{"SyncOD", 0x80000000, false}}) {
        SCOPED_TRACE(c.setting);
        BitVector word = BootOptionsType().makeInstance();
        // The largest value the setting can hold: StopMode is two bits wide, so all is 3, and its
        // mask 0x60 is that 3 shifted to bit 5.
        const std::int64_t all = (std::int64_t{1} << word.fieldInfo(c.setting).width) - 1;
        EXPECT_EQ(word.get(c.setting), c.inverted ? all : 0);
        // An inverted setting gets 0 and a plain one its largest value. Either way exactly the
        // setting's own bits end up set in the word, so one mask serves both kinds.
        word.set(c.setting, c.inverted ? 0 : all);
        EXPECT_EQ(word.IntValue(), c.mask);
    }
}

TEST(SuperBlockOptionWords, UnnamedBitsOfTheSecondWordTravelUnchanged) {
    BitVector word = BootOptions2Type().makeInstance();
    // Sets every bit but the lowest two, where both named settings lie. EraseOther is bit 1, so
    // setting it adds 2 and the other 30 bits must stay.
    word.setFromInt(0xFFFFFFFC);
    EXPECT_EQ(word.get("IgnoreMIDIClock"), 0);
    EXPECT_EQ(word.get("EraseOther"), 0);
    word.set("EraseOther", 1);
    EXPECT_EQ(word.IntValue(), 0xFFFFFFFE);
}

TEST_F(SuperBlockTest, TextFormsAndDecimalSectorText) {
    auto looper = card.openLooper();
    EXPECT_EQ(looper->toString(), "LooperDisk(PhysicalDisk('" + card.path() + "'))");
    // Called for the text it sends to the diagnostics, so the returned record is not used.
    looper->getSuperBlock();
    EXPECT_NE(diag.str().find("SDSuperBlock(header=b'QRV1', BoardType=b'SPL1', VersionNum=114, "),
              std::string::npos);
    auto disk = card.openDisk();
    disk->setSafeToWrite(true);
    // Device sector 131072 is the card's sector 0, as the read below confirms.
    disk->writeData(131072, Bytes(512, 0x5A));
    disk->flush();
    EXPECT_EQ(card.readSectors(0, 1), Bytes(512, 0x5A));
    // The broker's wire carries sector numbers as decimal text.
    EXPECT_EQ(parseSectorNumber("131072"), 131072u);
    // The text has to be a number to its end: leading digits are not taken as 12.
    EXPECT_THROW(parseSectorNumber("12a"), std::invalid_argument);
}

} // namespace
