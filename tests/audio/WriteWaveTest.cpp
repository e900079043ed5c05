// SPDX-License-Identifier: GPL-3.0-or-later
// The import after conversion, on a card image: checks of the converted file, the peak scan,
// the header commit and the base write in whole sectors.
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "audio/AudioImport.h"
#include "audio/AudioMessages.h"
#include "audio/SampleConverters.h"
#include "tests/audio/AudioFixtures.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace {

constexpr int SLOT = 1; // multiplier x1 on a freshly formatted card
// A small card keeps the image hashes quick: two presets of 30 MB.
constexpr std::uint64_t CARD_BYTES = 128ull << 20;
const Bytes SENTINEL(512 * 20, 0xAA);

class WriteWave : public ::testing::Test {
  protected:
    void SetUp() override {
        preset = std::make_unique<CardPreset>(card.openLooper(), SLOT);
        base = preset->looperData().getLayerStartAddresses(SLOT)[0].firstSector;
        card.writeSectors(base, SENTINEL);
    }
    // Writes the samples as a stereo WAV and runs the write stages with the dialog open, as
    // the import leaves it after the conversion.
    TransferOutcome load(const std::vector<std::int32_t>& samples, int loopIndex = 0,
                         int format = SF_FORMAT_PCM_24, int rate = 44100) {
        writeTestWav(dir / "in.wav", samples, 2, rate, format);
        reporter.start("Preset 1: Loop 1", "Creating Temporary File...", 0, 1, 3);
        reporter.ranges.clear();
        return writeWaveFile(*preset, loopIndex, (dir / "in.wav").string(), reporter);
    }
    Bytes baseSectors(std::uint64_t first, std::uint64_t count) {
        return card.readSectors(base + first, count);
    }
    std::int64_t loopField(int loopIndex, const char* field) {
        return preset->header()["Loop"][loopIndex][field].toInt();
    }

    CardImage card{CARD_BYTES, 2};
    TempDir dir;
    std::unique_ptr<CardPreset> preset;
    std::uint64_t base = 0;
    RecordingReporter reporter;
};

} // namespace

TEST_F(WriteWave, ThousandFramesGoToSixteenSectorsWithAZeroTail) {
    const auto samples = noise(2000, 8388607);
    ASSERT_EQ(load(samples), TransferOutcome::Done);
    EXPECT_EQ(loopField(0, "Length"), 1792);
    EXPECT_EQ(loopField(0, "BasePosition"), 1);
    EXPECT_EQ(preset->header()["Flags"].bits().get("AudioRec"), 1);
    std::int64_t peak = 0;
    for (auto s : samples)
        peak = std::max<std::int64_t>(peak, std::abs(s));
    EXPECT_EQ(preset->header()["Loop"][0]["Data"]["Base"]["AbsMaxVal"].toInt(), peak);

    std::vector<std::int32_t> expected = samples;
    expected.resize(2048, 0); // 1024 frames: the last 24 are zero
    EXPECT_EQ(baseSectors(0, 16), toBigEndianWords(expected));
    EXPECT_EQ(baseSectors(16, 1), Bytes(512, 0xAA)); // nothing beyond the 16 sectors
    // Peak scan over 896 frames, then the write over 14 sectors.
    ASSERT_EQ(reporter.ranges.size(), 2u);
    EXPECT_EQ(reporter.ranges[0], std::make_pair(std::int64_t{0}, std::int64_t{896}));
    EXPECT_EQ(reporter.ranges[1], std::make_pair(std::int64_t{0}, std::int64_t{14}));
    EXPECT_EQ(reporter.labels,
              (std::vector<std::string>{"Creating Temporary File...", "Calculating Max Value...",
                                        "Loading Audio Onto Looper..."}));
    EXPECT_EQ(reporter.tasks, 2);
    EXPECT_FALSE(reporter.open);
    EXPECT_TRUE(reporter.popups.empty());
}

TEST_F(WriteWave, LastBlockIsBroughtToWholeSectors) {
    struct Case {
        std::size_t frames;
        std::size_t writtenFrames;
        std::int64_t length;
    };
    // A remainder of 32 frames (256 bytes) is dropped, of 33 frames padded to 64.
    for (const Case c : {Case{1056, 1024, 2048}, Case{1057, 1088, 2048},
                         Case{4096 + 32, 4096, 8192}, Case{4096 + 33, 4160, 8192}}) {
        SCOPED_TRACE(c.frames);
        card.writeSectors(base, Bytes(512 * 80, 0xAA));
        const auto samples = noise(2 * c.frames, 8388607, static_cast<unsigned>(c.frames));
        ASSERT_EQ(load(samples), TransferOutcome::Done);
        EXPECT_EQ(loopField(0, "Length"), c.length);
        std::vector<std::int32_t> expected = samples;
        expected.resize(2 * c.writtenFrames, 0);
        EXPECT_EQ(baseSectors(0, c.writtenFrames / 64), toBigEndianWords(expected));
        EXPECT_EQ(baseSectors(c.writtenFrames / 64, 1), Bytes(512, 0xAA));
    }
}

TEST_F(WriteWave, SampleWidthsOnTheCard) {
    // 16-bit -1 is FF FF FF 00; 24-bit -8388608 is FF 80 00 00; 32-bit words stay as they are.
    std::vector<std::int32_t> s16(256, 0);
    s16[0] = -1;
    s16[1] = 32767;
    ASSERT_EQ(load(s16, 0, SF_FORMAT_PCM_16), TransferOutcome::Done);
    const Bytes sector = baseSectors(0, 1);
    EXPECT_EQ(Bytes(sector.begin(), sector.begin() + 8),
              (Bytes{0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x7F, 0xFF, 0x00}));

    std::vector<std::int32_t> s32(256, 0);
    s32[0] = INT32_MIN;
    s32[1] = 0x01020304;
    ASSERT_EQ(load(s32, 1, SF_FORMAT_PCM_32), TransferOutcome::Done);
    // The peak of a 32-bit source can be 2147483648, which still fits the unsigned field.
    EXPECT_EQ(preset->header()["Loop"][1]["Data"]["Base"]["AbsMaxVal"].toInt(), 2147483648);
    const auto loop2 = preset->looperData().getBaseAddress(SLOT, 2);
    ASSERT_TRUE(loop2);
    const Bytes first = card.readSectors(loop2->firstSector, 1);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 8),
              (Bytes{0x80, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04}));
}

TEST_F(WriteWave, OtherIntegerContainersGiveTheSameWords) {
    // Extensible WAV (as sox writes without -twavpcm) and big-endian AIFF take the library's
    // own conversion: the words on the card must not change.
    std::vector<std::int32_t> samples = noise(512, 8388607, 4);
    samples[0] = -8388608;
    samples[1] = 8388607;
    const Bytes expected = toBigEndianWords(samples);
    for (int container : {SF_FORMAT_WAVEX, SF_FORMAT_AIFF}) {
        SCOPED_TRACE(container);
        card.writeSectors(base, SENTINEL);
        writeTestWav(dir / "other", samples, 2, 44100, SF_FORMAT_PCM_24, container);
        reporter.start("t", "l", 0, 1, 3);
        ASSERT_EQ(writeWaveFile(*preset, 0, (dir / "other").string(), reporter),
                  TransferOutcome::Done);
        EXPECT_EQ(baseSectors(0, 4), expected);
        EXPECT_EQ(preset->header()["Loop"][0]["Data"]["Base"]["AbsMaxVal"].toInt(), 8388608);
    }
}

TEST_F(WriteWave, ShorterThan128FramesRecordsAnEmptyLoop) {
    ASSERT_EQ(load(noise(200, 1000)), TransferOutcome::Done);
    EXPECT_EQ(preset->recordCalls, 1);
    EXPECT_EQ(loopField(0, "Length"), 0);
    EXPECT_EQ(loopField(0, "BasePosition"), 1);
    EXPECT_EQ(baseSectors(0, 20), SENTINEL);
}

TEST_F(WriteWave, ChunkProgressCountsOneMoreEmptyReadAtAMultipleOf4096) {
    ASSERT_EQ(load(noise(2 * 8192, 100)), TransferOutcome::Done);
    // Peak scan: 4096, 8192 and the empty read at 12288; write: chunk starts, then bytes.
    EXPECT_EQ(reporter.values, (std::vector<std::int64_t>{4096, 8192, 12288, 0, 64, 65536}));
}

TEST_F(WriteWave, UnusableConvertedFilesWriteNothing) {
    const std::string before = card.contentHash();
    std::ofstream(dir / "text.wav") << "not audio at all";
    reporter.start("t", "l", 0, 1, 3);
    EXPECT_EQ(writeWaveFile(*preset, 0, (dir / "text.wav").string(), reporter),
              TransferOutcome::Failed);
    EXPECT_EQ(writeWaveFile(*preset, 0, (dir / "missing.wav").string(), reporter),
              TransferOutcome::Failed);
    EXPECT_EQ(load(noise(2000, 100), 0, SF_FORMAT_PCM_24, 48000), TransferOutcome::Failed);
    EXPECT_EQ(card.contentHash(), before);
    EXPECT_EQ(preset->recordCalls, 0);
    EXPECT_FALSE(reporter.open);
    ASSERT_EQ(reporter.popups.size(), 3u);
    for (const auto& [title, text] : reporter.popups)
        EXPECT_EQ(title, AudioMessages::LOAD_AUDIO_ERROR);
    EXPECT_EQ(reporter.popups[2].second, AudioMessages::CONVERTED_NOT_STEREO_44K);
}

TEST_F(WriteWave, ConvertedFileLongerThanItsLayerNeverReachesTheHeader) {
    struct Case {
        int loopIndex;
        std::int64_t samples, maxSamples;
        int factor;
        std::size_t frames;
        const char* lengths; // after the reason; nullptr: accepted
    };
    using namespace AudioMessages;
    const Case cases[] = {
        {0, 1024, 1024, 1, 1024, nullptr},
        {0, 1024, 1024, 1, 1024 + 32, nullptr}, // the 32-frame tail is dropped: it fits
        // Whole sectors would run past the layer: the tail is left out instead.
        {0, 1024, 1024, 1, 1024 + 33, nullptr},
        {0, 1024, 1024, 1, 1024 + 127, nullptr},
        // The file's length rounded up to the millisecond, the room down: 1152 frames are
        // 26.12 ms, 1024 frames 23.22 ms, 512 frames 11.61 ms.
        {0, 1024, 1024, 1, 1024 + 128,
         "  The file is 0.027 s long; the looper has room for 0.023 s."},
        {0, 1024, 1024, 1, 1200, "  The file is 0.027 s long; the looper has room for 0.023 s."},
        {0, 512, 2048, 1, 1024, "  The file is 0.024 s long; Loop 1 has room for 0.011 s."},
        {1, 512, 2048, 2, 1024, nullptr},
        {1, 512, 2048, 1, 1024, "  The file is 0.024 s long; Loop 2 has room for 0.011 s."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        preset->setCapacities(c.samples, c.maxSamples, c.factor);
        reporter.popups.clear();
        const std::string before = card.contentHash();
        const std::vector<std::int32_t> samples = noise(2 * c.frames, 100);
        const TransferOutcome outcome = load(samples, c.loopIndex);
        if (!c.lengths) {
            EXPECT_EQ(outcome, TransferOutcome::Done);
            EXPECT_TRUE(reporter.popups.empty());
            if (c.loopIndex == 0 && c.maxSamples == 1024) {
                // Exactly the layer's 16 sectors: nothing past it.
                EXPECT_EQ(loopField(0, "Length"), 2048);
                const std::vector<std::int32_t> kept(samples.begin(), samples.begin() + 2048);
                EXPECT_EQ(baseSectors(0, 16), toBigEndianWords(kept));
                EXPECT_EQ(baseSectors(16, 4), Bytes(512 * 4, 0xAA));
            }
            continue;
        }
        EXPECT_EQ(outcome, TransferOutcome::Refused);
        EXPECT_EQ(card.contentHash(), before);
        EXPECT_FALSE(reporter.open);
        ASSERT_EQ(reporter.popups.size(), 1u);
        const char* reason = c.samples == c.maxSamples ? TOO_LONG_FOR_LOOPER
                             : c.loopIndex == 0        ? TOO_LONG_FOR_LOOP_1
                                                       : TOO_LONG_FOR_LOOP_2;
        EXPECT_EQ(reporter.popups[0],
                  std::make_pair(std::string(FILE_TOO_LONG), reason + std::string(c.lengths)));
    }
}

TEST_F(WriteWave, WriteBeyondTheLayerIsReportedAndTheDialogCloses) {
    // A stored multiplier of 0 leaves loop 2 without room; the model still claims room.
    NamedItems header = preset->header();
    header["Multiplier"] = 0;
    preset->looperData().writeSlotHeader(SLOT, header);
    preset = std::make_unique<CardPreset>(card.openLooper(), SLOT);
    preset->setCapacities(1 << 20, 1 << 20, 1);
    EXPECT_EQ(load(noise(2 * 4096, 100), 1), TransferOutcome::Failed);
    EXPECT_FALSE(reporter.open);
    ASSERT_EQ(reporter.popups.size(), 1u);
    EXPECT_EQ(reporter.popups[0].first, AudioMessages::AUDIO_LOAD_ERROR);
    // Nothing fitted: the header records no audio.
    EXPECT_EQ(reporter.popups[0].second, std::string(AudioMessages::WRITE_TOO_LARGE) +
                                             " Loop 2 of preset 1 holds the first 0 frames, the "
                                             "ones written.");
    EXPECT_EQ(preset->header()["Loop"][1]["Length"].toInt(), 0);
}

// The layers are placed from the slot header: one that disagrees with the slot table, or a
// slot that runs past the card, is refused before anything is written, the header included.
TEST_F(WriteWave, AHeaderThatDisagreesWithTheSlotTableIsRefusedUntouched) {
    const std::uint64_t first = 2048 + 31 * 2048; // slot 1 of two 31 MB slots
    struct Case {
        const char* name;
        std::function<void(NamedItems&)> change;
        std::uint64_t cutAt = 0; // image bytes to keep, 0: all
    };
    const Case cases[] = {
        {"MBLength beyond the table's size", [](NamedItems& h) { h["MBLength"] = 200; }},
        {"ThisAddress of the slot before", [](NamedItems& h) { h["ThisAddress"] = 2048; }},
        {"ThisAddress far past the card", [](NamedItems& h) { h["ThisAddress"] = 0x7FFF0000; }},
        {"an image cut inside the slot", [](NamedItems&) {},
         (PARTITION_START + first + 20 * 2048) * 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardImage image{CARD_BYTES, 2};
        NamedItems header = image.openLooper()->getSlotHeader(SLOT);
        c.change(header);
        image.writeSectors(first, DiskSectorLayout::convertSlotHeaderToData(header));
        if (c.cutAt)
            std::filesystem::resize_file(image.path(), c.cutAt);
        const auto size = std::filesystem::file_size(image.path());
        const std::string before = image.contentHash();
        CardPreset target(image.openLooper(), SLOT);
        writeTestWav(dir / "in.wav", noise(2 * 4096, 100), 2, 44100, SF_FORMAT_PCM_24);
        RecordingReporter shown;
        EXPECT_EQ(writeWaveFile(target, 0, (dir / "in.wav").string(), shown),
                  TransferOutcome::Failed);
        EXPECT_EQ(target.recordCalls, 0) << "the header was committed";
        EXPECT_EQ(std::filesystem::file_size(image.path()), size);
        EXPECT_EQ(image.contentHash(), before);
        ASSERT_EQ(shown.popups.size(), 1u);
        EXPECT_EQ(shown.popups[0], std::make_pair(std::string(AudioMessages::AUDIO_LOAD_ERROR),
                                                  std::string(AudioMessages::WRITE_TOO_LARGE)));
    }
}

// A header commit that fails ends the import: no audio under a header that does not describe it.
TEST_F(WriteWave, NoAudioIsWrittenWhenTheHeaderCommitFails) {
    NamedItems onCard = preset->header();
    onCard["MBLength"] = 20; // the card now disagrees with the preset's copy, still in the slot
    card.writeSectors(2048 + 31 * 2048, DiskSectorLayout::convertSlotHeaderToData(onCard));
    const std::string before = card.contentHash();
    EXPECT_EQ(load(noise(2 * 4096, 100)), TransferOutcome::Failed);
    EXPECT_EQ(preset->recordCalls, 1);
    EXPECT_EQ(card.contentHash(), before);
    EXPECT_FALSE(reporter.open);
}
