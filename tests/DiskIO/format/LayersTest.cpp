// SPDX-License-Identifier: GPL-3.0-or-later
// Layers of a slot and the lazy streaming of a loop's base recording.
#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/DiskSectorLayout.h"
#include "tests/DiskIO/CardImage.h"
#include "tests/DiskIO/RecordingDisk.h"
#include "tests/support/ScopedDiagnostics.h"

#include <gtest/gtest.h>

using namespace DiskSectorLayout;

namespace {

// One slot of 100 MB at sector 2048, as in the worked layer tables.
class LayersTest : public ::testing::Test {
  protected:
    // The slot table and the header must be on the card before a looper uses it. They are written
    // through the card, past the RecordingDisk, so the log holds only what the looper itself does.
    void SetUp() override {
        NamedItems table = makeValidSlotsInfoBlock(100, 1);
        card.writeSectors(128, convertSlotsInfoToData(table));
        setHeader([](NamedItems&) {});
        looper =
            std::make_unique<LooperDisk>(std::make_unique<RecordingDisk>(card.openDisk(), &log));
    }

    // Starts from a fresh valid header on each call, so nothing set by an earlier call remains:
    // setLoop(2, ...) also resets loop 1. The open looper sees the change, since it reads the
    // header again when asked.
    void setHeader(const std::function<void(NamedItems&)>& change) {
        NamedItems h = makeValidSlotHeader(0, 100, 2048);
        change(h);
        card.writeSectors(2048, convertSlotHeaderToData(h));
    }
    // Loops are numbered from 1 here and in the looper's methods, but from 0 in the record.
    void setLoop(int loop, std::int64_t length, std::int64_t position,
                 std::int64_t multiplier = 1) {
        setHeader([&](NamedItems& h) {
            h["Multiplier"] = multiplier;
            h["Loop"][loop - 1]["Length"] = length;
            h["Loop"][loop - 1]["BasePosition"] = position;
        });
    }
    int writes() const {
        return static_cast<int>(std::count_if(
            log.begin(), log.end(), [](const std::string& l) { return l.rfind("write", 0) == 0; }));
    }

    ScopedDiagnostics quiet;
    CardImage card{1ull << 30, 0};
    std::vector<std::string> log;
    // Declared last and so destroyed first, while the log and the card its disk works on still
    // exist.
    std::unique_ptr<LooperDisk> looper;
};

// Each layer is a start sector and a size in MB, three for loop 1 and then three for loop 2. A
// loop 2 layer is the multiplier times as large as one of loop 1. With multiplier 2, 10 MB are
// 20480 sectors, so the second layer starts at 8192 + 20480 = 28672.
TEST_F(LayersTest, WorkedLayerTables) {
    using L = std::vector<Layer>;
    EXPECT_EQ(looper->getLayerStartAddresses(0, 1),
              (L{{8192, 16}, {40960, 16}, {73728, 16}, {106496, 16}, {139264, 16}, {172032, 16}}));
    EXPECT_EQ(looper->getLayerStartAddresses(0, 2),
              (L{{8192, 10}, {28672, 10}, {49152, 10}, {69632, 20}, {110592, 20}, {151552, 20}}));
    EXPECT_EQ(looper->getLayerStartAddresses(0, 6),
              (L{{8192, 4}, {16384, 4}, {24576, 4}, {32768, 24}, {81920, 24}, {131072, 24}}));
    setHeader([](NamedItems& h) { h["Multiplier"] = 2; });
    // Without a multiplier argument the one in the slot header is used.
    EXPECT_EQ(looper->getLayerStartAddresses(0)[3], (Layer{69632, 20}));
    // Three layers of 16 MB. A slot of 2 MB has no room for layers and gives 0.
    EXPECT_EQ(LooperDisk::_calcLoop1TotalLayerSizes(100, 1), 48u);
    EXPECT_EQ(LooperDisk::_calcLoop1TotalLayerSizes(2, 1), 0u);
}

TEST_F(LayersTest, BaseLocation) {
    // A wrong loop number is refused before the disk is touched, as the empty log shows.
    EXPECT_THROW(looper->getBaseAddress(0, 3), std::invalid_argument);
    EXPECT_TRUE(log.empty());
    // Either a zero length or a zero position means that the loop has no base.
    for (auto [length, position] : {std::pair{0, 1}, std::pair{1000, 0}}) {
        setLoop(1, length, position);
        EXPECT_FALSE(looper->getBaseAddress(0, 1));
    }
    setLoop(1, 1000, 1);
    // The result is start sector, sectors in use and sectors in the layer. A sector holds 128
    // units of length, so 1000 gives 7 with the remainder dropped, and 16 MB are 32768 sectors.
    EXPECT_EQ(looper->getBaseAddress(0, 1), (BaseLocation{8192, 7, 32768}));
    setLoop(2, 256, 2);
    // Position 2 of loop 2 is the fifth layer of the table, at 139264.
    EXPECT_EQ(looper->getBaseAddress(0, 2), (BaseLocation{139264, 2, 32768}));
    // Values this system never writes stay inside the slot's layers.
    setLoop(2, 256, 4);
    // A loop has three layers, so position 4 counts as no base. Below, a length of 40000 sectors
    // is cut to the 32768 the layer has.
    EXPECT_FALSE(looper->getBaseAddress(0, 2));
    setLoop(1, 128 * 40000, 1);
    EXPECT_EQ(looper->getBaseAddress(0, 1), (BaseLocation{8192, 32768, 32768}));
}

TEST_F(LayersTest, ReadingIsLazyAndChunked) {
    setLoop(1, 5000 * 128, 1);
    Bytes pattern(5000 * 512);
    // i * 7 alone repeats in every sector, because 512 * 7 is a multiple of 256. Adding the sector
    // number makes neighbouring sectors differ, so a chunk read from the wrong place would show.
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<std::uint8_t>(i * 7 + i / 512);
    card.writeSectors(8192, pattern);
    log.clear();
    Lazy<Bytes> chunks = looper->getBaseReadIterator(0, 1, 4096);
    // Creating the iterator reads nothing, not even the slot header.
    EXPECT_TRUE(log.empty());
    Bytes all;
    std::vector<std::size_t> sizes;
    for (const Bytes& chunk : chunks) {
        sizes.push_back(chunk.size() / 512);
        all.insert(all.end(), chunk.begin(), chunk.end());
    }
    // 5000 sectors in chunks of 4096 leave a last chunk of 904.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{4096, 904}));
    EXPECT_EQ(all, pattern);

    setLoop(1, 0, 1);
    EXPECT_FALSE(looper->getBaseReadIterator(0, 1, 64).next());
}

// Chunks from a list, counting how many were taken.
struct ChunkList {
    std::vector<Bytes> chunks;
    std::size_t taken = 0;
    // The returned function refers to this list, so the list must outlive the writer. An empty
    // optional marks the end of the data.
    LooperDisk::ChunkSource source() {
        return [this]() -> std::optional<Bytes> {
            if (taken == chunks.size())
                return std::nullopt;
            return chunks[taken++];
        };
    }
};

TEST_F(LayersTest, WritingFillsTheLayerAndRefusesMore) {
    setLoop(1, 256, 1); // a 16 MB base: 32768 sectors
    std::uint64_t pulled = 0;
    Lazy<std::uint64_t> progress =
        looper->doBaseWriteWithIterator(0, 1, [&]() -> std::optional<Bytes> {
            ++pulled;
            // The fill byte follows the chunk number and is never 0, so written sectors stand out
            // from the zeros of an untouched card.
            return Bytes(64 * 512, static_cast<std::uint8_t>(pulled % 250 + 1));
        });
    EXPECT_EQ(pulled, 0u);
    EXPECT_TRUE(log.empty());
    // 512 chunks of 64 sectors fill the 32768 exactly. A step writes its chunk before it returns
    // the sector offset where that chunk began.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(progress.next(), std::optional<std::uint64_t>(i * 64u));
    log.clear();
    // The next chunk has no room left and is refused as a whole, without a write.
    EXPECT_THROW(progress.next(), DataTooLarge);
    EXPECT_EQ(writes(), 0);
    looper->flush();
    EXPECT_EQ(card.readSectors(8192 + 32767, 1), Bytes(512, 512 % 250 + 1));
    EXPECT_EQ(card.readSectors(40960, 1), Bytes(512, 0)); // the next layer is untouched
}

TEST_F(LayersTest, WritingEndsWithTheByteCountAndALastPartialChunk) {
    setLoop(2, 256, 2); // the fifth layer of the list
    ChunkList list{{Bytes(1024, 1), Bytes(512, 2), Bytes(1000, 3)}};
    std::vector<std::uint64_t> values;
    for (std::uint64_t v : looper->doBaseWriteWithIterator(0, 2, list.source()))
        values.push_back(v);
    // The first three values are the sector offsets of the chunks; the last is the total in bytes,
    // 1024 + 512 + 1000 = 2536.
    EXPECT_EQ(values, (std::vector<std::uint64_t>{0, 2, 3, 2536}));
    looper->flush();
    const Bytes written = card.readSectors(139264, 6);
    EXPECT_EQ(written[1023], 1);
    EXPECT_EQ(written[1024], 2);
    EXPECT_EQ(written[1536 + 999], 3);
    // The last chunk starts at byte 1536 and ends inside its sector, whose remainder reads as
    // zero.
    EXPECT_EQ(written[1536 + 1000], 0);
}

TEST_F(LayersTest, RefusedWritesLeaveTheCardAlone) {
    struct Case {
        const char* what;
        std::int64_t multiplier, length, position;
        int loop;
        std::vector<Bytes> chunks;
        bool dataTooLarge;
    };
    // With multiplier 6 a loop 1 layer has 4 MB, or 8192 sectors, so 8191 and then 2 more run one
    // over. In the last case the 1000 bytes are no whole number of sectors, which is allowed only
    // for the final chunk.
    const std::vector<Case> cases{
        {"loop 2 of multiplier 0 has no room", 0, 256, 1, 2, {Bytes(512, 1)}, true},
        {"a chunk running past the layer's end",
         6,
         256,
         1,
         1,
         {Bytes(8191 * 512, 1), Bytes(1024, 1)},
         true},
        {"a partial chunk followed by another",
         1,
         256,
         1,
         1,
         {Bytes(1000, 1), Bytes(512, 1)},
         false},
    };
    for (const Case& c : cases) {
        setLoop(c.loop, c.length, c.position, c.multiplier);
        ChunkList list{c.chunks};
        Lazy<std::uint64_t> progress = looper->doBaseWriteWithIterator(0, c.loop, list.source());
        // Every chunk but the last must be accepted. The log is cleared after them, so only writes
        // by the refused step would count.
        for (std::size_t i = 0; i + 1 < c.chunks.size(); ++i)
            progress.next();
        log.clear();
        if (c.dataTooLarge)
            EXPECT_THROW(progress.next(), DataTooLarge) << c.what;
        else
            EXPECT_THROW(progress.next(), LooperException) << c.what;
        EXPECT_EQ(writes(), 0) << c.what;
    }
}

TEST_F(LayersTest, ALoopWithoutBaseTakesNothing) {
    setLoop(1, 0, 1);
    ChunkList list{{Bytes(512, 1)}};
    std::vector<std::uint64_t> values;
    for (std::uint64_t v : looper->doBaseWriteWithIterator(0, 1, list.source()))
        values.push_back(v);
    EXPECT_EQ(values, std::vector<std::uint64_t>{0});
    // No chunk is even asked for; the only value is the byte count, 0.
    EXPECT_EQ(list.taken, 0u);
    EXPECT_EQ(writes(), 0);
    // Unlike the errors in the data, a wrong loop number is thrown by the call itself, before any
    // step is taken.
    EXPECT_THROW(looper->doBaseWriteWithIterator(0, 0, list.source()), std::invalid_argument);
}

} // namespace
