// SPDX-License-Identifier: GPL-3.0-or-later
// The block checksum, and the three blocks it closes: superblock, slot table and slot header.
#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/StructLayout.h"

#include <gtest/gtest.h>

using namespace DiskSectorLayout;

namespace {

TEST(Checksum, WorkedValues) {
    EXPECT_EQ(calcChecksum(asBytes("abc")), 0x01290250u);
    EXPECT_EQ(calcChecksum(Bytes(508, 0)), 0x01FCF906u);
    EXPECT_EQ(calcChecksum(Bytes{}), 0u);
}

std::string repeated(const std::string& codes, int times) {
    std::string all;
    for (int i = 0; i < times; ++i)
        all += codes;
    return all;
}

struct Block {
    const char* name;
    const ChecksumBlock& format;
    std::string layout; // the flattened layout the card has always had
    const char* checksumField;
};

std::vector<Block> blocks() {
    return {{"SuperBlock", superBlockFormat(), "4s4sIII16sIIIIIIIII436xI", "CheckSum"},
            {"SlotsInfoBlock", slotsInfoFormat(), "4s" + repeated("II", 63) + "I", "Checksum"},
            {"SlotHeader", slotHeaderFormat(),
             "4sIIII" + repeated("I", 12) + "I16sIIIiiiiIIII376xI", "Checksum"}};
}

// Each declaration lays its block out as before, one sector closed by the checksum word.
TEST(ChecksumBlock, EachBlockFillsOneSectorInItsOldLayout) {
    for (const Block& b : blocks()) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(b.format.blockName(), b.name);
        EXPECT_EQ(b.format.layout().getStructString(), b.layout);
        EXPECT_EQ(b.format.layout().getDataSize(), 512u);
        EXPECT_EQ(b.format.layout().fieldNames().back(), b.checksumField);
    }
}

// Encoding stamps the checksum whatever the record holds; decoding takes exactly one sector;
// verifying names the block.
TEST(ChecksumBlock, EncodingStampsAndVerifyingNamesTheBlock) {
    for (const Block& b : blocks()) {
        SCOPED_TRACE(b.name);
        NamedItems record = b.format.decode(Bytes(512, 0));
        record[b.checksumField] = 0xDEADBEEF; // stale
        Bytes block = b.format.encode(record);
        ASSERT_EQ(block.size(), 512u);
        EXPECT_EQ(StructLayout::readU32(block, 508), calcChecksum(ByteView(block).first(508)));
        EXPECT_NO_THROW(b.format.verify(block));

        block[200] ^= 1;
        try {
            b.format.verify(block);
            ADD_FAILURE() << "a changed byte passed";
        } catch (const ChecksumException& e) {
            EXPECT_EQ(std::string(e.what()).rfind(std::string(b.name) + " had incorrect", 0), 0u);
        }
        for (std::size_t size : {511u, 513u, 1024u}) {
            try {
                b.format.decode(Bytes(size, 0));
                ADD_FAILURE() << size << " bytes decoded";
            } catch (const InvalidSector& e) {
                EXPECT_EQ(std::string(e.what()),
                          std::string(b.name) + ": A sector should have 512 bytes in it");
            }
            EXPECT_THROW(b.format.verify(Bytes(size, 0)), InvalidSector);
        }
    }
}

TEST(ChecksumBlock, ALayoutWithoutTheChecksumWordIsRefused) {
    EXPECT_THROW(ChecksumBlock("Open", TreeStruct("Open", {{"A", std::string("I")}})),
                 std::invalid_argument);
}

} // namespace
