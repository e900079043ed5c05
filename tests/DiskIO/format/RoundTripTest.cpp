// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding and re-encoding a block gives back its bytes wherever the format keeps them.
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/StructLayout.h"
#include "tests/support/ScopedDiagnostics.h"

#include <gtest/gtest.h>
#include <random>

using namespace DiskSectorLayout;

namespace {

// A block of random bytes up to `end`, zero bytes up to 508, and a correct checksum.
Bytes randomBlock(std::mt19937& rng, std::size_t end) {
    Bytes block(512, 0);
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::size_t i = 0; i < end; ++i)
        block[i] = static_cast<std::uint8_t>(byte(rng));
    StructLayout::putU32(&block[508], calcChecksum(ByteView(block).first(508)));
    return block;
}

class RoundTrip : public ::testing::TestWithParam<unsigned> {
  protected:
    ScopedDiagnostics quiet;
};

TEST_P(RoundTrip, SuperBlock) {
    std::mt19937 rng(GetParam());
    const Bytes block = randomBlock(rng, 72);
    EXPECT_EQ(convertSuperBlockToData(parseSuperBlock(block)), block);
}

TEST_P(RoundTrip, SlotHeader) {
    std::mt19937 rng(GetParam());
    const Bytes block = randomBlock(rng, 132);
    EXPECT_EQ(convertSlotHeaderToData(parseSlotHeaderBlock(block)), block);
}

// The table keeps its bytes when every listed pair counts and no gap precedes one.
TEST_P(RoundTrip, SlotTable) {
    std::mt19937 rng(GetParam());
    const int pairs = std::uniform_int_distribution<int>(0, 62)(rng);
    Bytes block = randomBlock(rng, 4);
    std::uniform_int_distribution<std::uint32_t> word(1, 0xFFFFFFFFu);
    for (int k = 0; k < pairs; ++k) {
        StructLayout::putU32(&block[4 + 8 * k], word(rng));
        StructLayout::putU32(&block[8 + 8 * k], word(rng));
    }
    StructLayout::putU32(&block[508], calcChecksum(ByteView(block).first(508)));
    const NamedItems table = parseSlotsInfoBlock(block);
    EXPECT_EQ(table["Slots"].list().size(), static_cast<std::size_t>(pairs));
    EXPECT_EQ(convertSlotsInfoToData(table), block);
}

INSTANTIATE_TEST_SUITE_P(RandomBlocks, RoundTrip,
                         ::testing::Values(1u, 2u, 3u, 42u, 2026u, 65535u));

} // namespace
