// SPDX-License-Identifier: GPL-3.0-or-later
// The playback reader hands out a loop as the WAV file the export writes for it, slice by slice.
#include "audio/LoopReader.h"

#include "audio/AudioExport.h"
#include "audio/SampleConverters.h"
#include "tests/audio/AudioFixtures.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

constexpr int SLOT = 1;

struct ReaderCase {
    const char* name;
    std::uint32_t peak;   // as recorded in the slot header
    std::int32_t loudest; // the words' range
    std::uint64_t length; // stored Length, in words
};

// Test names show the case name only.
void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

class LoopReaderTest : public ::testing::TestWithParam<ReaderCase> {
  protected:
    void record(const std::vector<std::int32_t>& words, std::uint64_t length, std::uint32_t peak) {
        auto disk = card.openLooper();
        card.writeSectors(disk->getLayerStartAddresses(SLOT)[0].firstSector,
                          toBigEndianWords(words));
        preset = std::make_unique<CardPreset>(std::move(disk), SLOT);
        preset->recordLoop(0, length, peak);
    }
    // The data part of the WAV file the export writes for loop 1.
    Bytes exported() {
        RecordingReporter reporter;
        EXPECT_EQ(saveAudioFromSlot(*preset, 1, (dir / "loop.wav").string(), reporter),
                  TransferOutcome::Done);
        const Bytes wav = readFile(dir / "loop.wav");
        return Bytes(wav.begin() + 44, wav.end());
    }
    // Everything the reader gives, pulled in pieces of an odd size as an output would.
    static Bytes pullAll(LoopReader& reader, qint64 piece) {
        Bytes all;
        std::vector<char> buffer(static_cast<std::size_t>(piece));
        for (int pulls = 0; pulls < 100000; ++pulls) {
            const qint64 n = reader.read(buffer.data(), piece);
            EXPECT_GE(n, 0);
            if (n <= 0)
                break;
            all.insert(all.end(), buffer.begin(), buffer.begin() + n);
        }
        return all;
    }

    CardImage card{128ull << 20, 2};
    TempDir dir;
    std::unique_ptr<CardPreset> preset;
};

} // namespace

TEST_P(LoopReaderTest, GivesTheExportsDataSampleForSample) {
    const ReaderCase& c = GetParam();
    record(noise(c.length + 128, c.loudest, 5), c.length, c.peak);
    const Bytes wave = exported();
    const std::uint64_t frames = c.length / 128 * 64;
    ASSERT_EQ(wave.size(), frames * 6);

    LoopReader reader(*preset, 1, frames);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    EXPECT_FALSE(reader.atEnd());
    EXPECT_EQ(pullAll(reader, 7001), wave);
    EXPECT_TRUE(reader.atEnd());
    EXPECT_TRUE(reader.failure().isEmpty());

    // Outputs that take 32 or 16 bits get the same samples in their high bytes.
    for (int bytes : {4, 2}) {
        SCOPED_TRACE(bytes);
        LoopReader wide(*preset, 1, frames, bytes);
        ASSERT_TRUE(wide.open(QIODevice::ReadOnly));
        const Bytes got = pullAll(wide, 4096);
        ASSERT_EQ(got.size(), frames * 2 * static_cast<std::size_t>(bytes));
        for (std::size_t i = 0; i < frames * 2; ++i) {
            const std::uint8_t* in = wave.data() + 3 * i;
            const std::uint8_t* out = got.data() + bytes * i;
            if (bytes == 4)
                ASSERT_TRUE(out[0] == 0 && out[1] == in[0] && out[2] == in[1] && out[3] == in[2])
                    << "sample " << i;
            else
                ASSERT_TRUE(out[0] == in[1] && out[1] == in[2]) << "sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Loops, LoopReaderTest,
    ::testing::Values(
        // Several slices of 64 sectors, and a Length that ends inside a sector.
        ReaderCase{"TwentyFourBitPeak", 8388607, 8388607, 300 * 128 + 77},
        // Words beyond 24 bits: scaled so that the peak lands on 8388607.
        ReaderCase{"PeakNeedsScaling", 2000000000, 2000000000, 150 * 128},
        // Shorter than one slice.
        ReaderCase{"OneSector", 8388607, 1000, 128}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

TEST(LoopReader, AClosedCardEndsTheReadWithItsReason) {
    CardImage card{128ull << 20, 2};
    auto disk = card.openLooper();
    card.writeSectors(disk->getLayerStartAddresses(SLOT)[0].firstSector,
                      toBigEndianWords(noise(256 * 128, 1000)));
    CardPreset preset(std::move(disk), SLOT);
    preset.recordLoop(0, 256 * 128, 1000);
    LoopReader reader(preset, 1, 256 * 64);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    char buffer[6000];
    ASSERT_EQ(reader.read(buffer, sizeof buffer), qint64{sizeof buffer});
    preset.looperData().closeDisk();
    // What was read before is handed out; then the reader fails and says why.
    qint64 n = 0;
    while ((n = reader.read(buffer, sizeof buffer)) > 0) {
    }
    EXPECT_EQ(n, -1);
    EXPECT_FALSE(reader.failure().isEmpty());
    EXPECT_TRUE(reader.atEnd());
}

// Two loud loops mixed: each sample the sum of the loops' own, held at the loudest 24-bit
// values where the sum goes beyond them (never wrapped round into the other sign).
TEST(LoopReader, AMixBeyondTwentyFourBitsIsHeldAtTheLoudestSample) {
    CardImage card{128ull << 20, 2};
    auto disk = card.openLooper();
    const std::uint64_t firstSector = disk->getLayerStartAddresses(SLOT)[0].firstSector;
    CardPreset preset(std::move(disk), SLOT);
    constexpr std::uint64_t LENGTH = 40 * 128;
    card.writeSectors(firstSector, toBigEndianWords(noise(LENGTH, 8388607, 3)));
    preset.recordLoop(0, LENGTH, 8388607);
    preset.recordLoop(1, LENGTH, 8388607);
    card.writeSectors(preset.looperData().getBaseAddress(SLOT, 2)->firstSector,
                      toBigEndianWords(noise(LENGTH, 8388607, 4)));
    const std::uint64_t frames = LENGTH / 2;
    const auto all = [](LoopReader& reader) {
        EXPECT_TRUE(reader.open(QIODevice::ReadOnly));
        QByteArray got;
        for (QByteArray piece; !(piece = reader.read(5000)).isEmpty();)
            got += piece;
        return got;
    };
    LoopReader one(preset, 1, frames);
    LoopReader two(preset, 2, frames);
    LoopReader both(preset, {{1, frames, true, true}, {2, frames, true, true}});
    const QByteArray a = all(one);
    const QByteArray b = all(two);
    const QByteArray mixed = all(both);
    ASSERT_EQ(mixed.size(), a.size());
    const auto sample = [](const QByteArray& data, int i) {
        const auto* at = reinterpret_cast<const std::uint8_t*>(data.constData()) + 3 * i;
        return static_cast<std::int32_t>((at[0] | at[1] << 8 | at[2] << 16) << 8) >> 8;
    };
    int held = 0;
    for (int i = 0; i < mixed.size() / 3; ++i) {
        const std::int64_t sum = std::int64_t{sample(a, i)} + sample(b, i);
        held += sum > 8388607 || sum < -8388608;
        ASSERT_EQ(sample(mixed, i), std::clamp<std::int64_t>(sum, -8388608, 8388607))
            << "sample " << i;
    }
    EXPECT_GT(held, 100) << "loud enough to go beyond 24 bits";
}
