// SPDX-License-Identifier: GPL-3.0-or-later
// Saving a loop from a card image as a 24-bit WAV file.
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/system/ChildProcess.h"
#include "audio/AudioExport.h"
#include "audio/AudioMessages.h"
#include "audio/SampleConverters.h"
#include "tests/audio/AudioFixtures.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

constexpr int SLOT = 1;

class Export : public ::testing::Test {
  protected:
    // Puts words into loop 1's base layer and records them with the given stored Length.
    void record(const std::vector<std::int32_t>& words, std::uint64_t length,
                std::uint32_t peak = 8388607) {
        auto disk = card.openLooper();
        card.writeSectors(disk->getLayerStartAddresses(SLOT)[0].firstSector,
                          toBigEndianWords(words));
        preset = std::make_unique<CardPreset>(std::move(disk), SLOT);
        preset->recordLoop(0, length, peak);
    }
    TransferOutcome save(const fs::path& path) {
        return saveAudioFromSlot(*preset, 1, path.string(), reporter);
    }

    CardImage card{128ull << 20, 2};
    TempDir dir;
    std::unique_ptr<CardPreset> preset;
    RecordingReporter reporter;
};

Bytes header44(std::uint32_t dataLength) {
    Bytes h(44, 0);
    auto put32 = [&h](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    std::memcpy(h.data(), "RIFF", 4);
    put32(4, 36 + dataLength);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    h[20] = 1;
    h[22] = 2;
    put32(24, 44100);
    put32(28, 264600);
    h[32] = 6;
    h[34] = 24;
    std::memcpy(h.data() + 36, "data", 4);
    put32(40, dataLength);
    return h;
}

} // namespace

TEST_F(Export, StoredLengthsGiveTheWholeSectorsTheyCover) {
    const auto words = noise(2048, 8388607);
    // 1792 words are 14 sectors, 896 frames; a Length of 1800 covers no more.
    for (std::uint64_t length : {1792u, 1800u}) {
        SCOPED_TRACE(length);
        record(words, length);
        ASSERT_EQ(save(dir / "loop.wav"), TransferOutcome::Done);
        Bytes expected = header44(5376);
        const Bytes data =
            convert32bitArrayTo24bitString(std::span<const std::int32_t>(words.data(), 1792));
        expected.insert(expected.end(), data.begin(), data.end());
        EXPECT_EQ(readFile(dir / "loop.wav"), expected);
        EXPECT_EQ(reporter.title, "Preset 1: Loop 1");
        EXPECT_EQ(reporter.steps, 1);
        EXPECT_EQ(reporter.ranges.back(), std::make_pair(std::int64_t{0}, std::int64_t{14}));
        EXPECT_FALSE(reporter.open);
    }
}

TEST_F(Export, EmptyLoopGivesA44ByteFile) {
    record({}, 0);
    ASSERT_EQ(save(dir / "empty.wav"), TransferOutcome::Done);
    EXPECT_EQ(readFile(dir / "empty.wav"), header44(0));
}

TEST_F(Export, LargePeakScalesOntoTwentyFourBits) {
    std::vector<std::int32_t> words(256, 0);
    words[0] = 16777214;
    words[1] = -16777215;
    record(words, 256, 16777214);
    ASSERT_EQ(save(dir / "loud.wav"), TransferOutcome::Done);
    const TestWav wav = readTestWav(dir / "loud.wav");
    ASSERT_EQ(wav.samples.size(), 256u);
    EXPECT_EQ(wav.samples[0], 8388607);
    EXPECT_EQ(wav.samples[1], -8388607);
}

TEST_F(Export, ProgressStepsByChunkOneBehind) {
    // 5000 sectors: chunks of 4096 and 904.
    record(noise(5000 * 128, 1000), 5000 * 128);
    ASSERT_EQ(save(dir / "long.wav"), TransferOutcome::Done);
    EXPECT_EQ(reporter.ranges.back(), std::make_pair(std::int64_t{0}, std::int64_t{640000 / 127}));
    EXPECT_EQ(reporter.values, (std::vector<std::int64_t>{0, 4096}));
    EXPECT_EQ(fs::file_size(dir / "long.wav"), 44u + 5000u * 128 * 3);
}

TEST_F(Export, FailuresLeaveNoCompleteLookingFile) {
    record(noise(1024, 1000), 1024);
    // The folder does not exist: nothing is created, no dialog stays open.
    EXPECT_EQ(save(dir / "gone" / "loop.wav"), TransferOutcome::Failed);
    EXPECT_FALSE(fs::exists(dir / "gone"));
    // The card fails while reading: the user's earlier file at the path stays as it was and
    // nothing else is left in the folder.
    std::ofstream(dir / "take.wav") << "an earlier take";
    const Bytes before = readFile(dir / "take.wav");
    preset->looperData().closeDisk();
    EXPECT_EQ(save(dir / "take.wav"), TransferOutcome::Failed);
    EXPECT_EQ(readFile(dir / "take.wav"), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    EXPECT_FALSE(reporter.open);
    EXPECT_EQ(reporter.opened, 1);
    ASSERT_EQ(reporter.popups.size(), 2u);
    for (const auto& [title, text] : reporter.popups) {
        EXPECT_EQ(title, AudioMessages::AUDIO_SAVE_ERROR);
        EXPECT_TRUE(text.starts_with(AudioMessages::SAVE_FAILED)) << text;
    }
}

// A slot header naming another slot's sector would read that slot's audio: refused.
TEST_F(Export, AHeaderNamingAnotherSlotIsNotRead) {
    record(noise(4096, 1000), 4096);
    auto disk = card.openLooper();
    NamedItems stray = disk->getSlotHeader(0);
    stray["Loop"][0]["Length"] = 4096;
    stray["Loop"][0]["BasePosition"] = 1;
    stray["ThisAddress"] = disk->getSlotHeaderSizeAndAddress(SLOT)["FirstSector"].toInt();
    card.writeSectors(2048, DiskSectorLayout::convertSlotHeaderToData(stray)); // slot 0's sector
    CardPreset victim(card.openLooper(), 0);
    EXPECT_EQ(saveAudioFromSlot(victim, 1, (dir / "out.wav").string(), reporter),
              TransferOutcome::Failed);
    EXPECT_FALSE(reporter.open);
    ASSERT_EQ(reporter.popups.size(), 1u);
    EXPECT_EQ(reporter.popups[0].first, AudioMessages::AUDIO_SAVE_ERROR);
    EXPECT_NE(reporter.popups[0].second.find("its header names sector"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "out.wav"));
}

// The file is written beside its path and renamed onto it: a new file gets the mode the
// user's umask gives, a replaced one keeps its mode, and a symbolic link stays a link to the
// file that now holds the loop.
TEST_F(Export, TheWrittenFileKeepsModesAndLinks) {
    record(noise(256, 1000), 256);
    const auto mode = [](const fs::path& p) {
        return fs::status(p).permissions() & fs::perms::mask;
    };
    const mode_t saved = ::umask(027);
    ASSERT_EQ(save(dir / "new.wav"), TransferOutcome::Done);
    ::umask(saved);
    EXPECT_EQ(mode(dir / "new.wav"), static_cast<fs::perms>(0640));

    std::ofstream(dir / "kept.wav") << "old";
    fs::permissions(dir / "kept.wav", static_cast<fs::perms>(0604));
    ASSERT_EQ(save(dir / "kept.wav"), TransferOutcome::Done);
    EXPECT_EQ(mode(dir / "kept.wav"), static_cast<fs::perms>(0604));

    fs::create_directories(dir / "real");
    std::ofstream(dir / "real" / "target.wav") << "old";
    fs::create_symlink("real/target.wav", dir / "link.wav");
    ASSERT_EQ(save(dir / "link.wav"), TransferOutcome::Done);
    EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
    EXPECT_EQ(readFile(dir / "real" / "target.wav"), readFile(dir / "new.wav"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1);
}

// The file dialog offers the card's own image like any other file, directly or through a link:
// saving onto it is refused before anything is opened.
TEST_F(Export, TheCardItselfIsNeverTheTarget) {
    record(noise(256, 1000), 256);
    fs::create_symlink(card.path(), dir / "card-link.wav");
    const std::string before = card.contentHash();
    for (const fs::path& target : {fs::path(card.path()), dir / "card-link.wav"}) {
        SCOPED_TRACE(target.string());
        reporter.popups.clear();
        EXPECT_EQ(save(target), TransferOutcome::Failed);
        ASSERT_EQ(reporter.popups.size(), 1u);
        EXPECT_NE(reporter.popups[0].second.find("would overwrite the card"), std::string::npos)
            << reporter.popups[0].second;
    }
    EXPECT_EQ(card.contentHash(), before);
    EXPECT_TRUE(fs::is_symlink(dir / "card-link.wav"));
    EXPECT_EQ(reporter.opened, 0);
}

// A full disk is named as such, and nothing is left on it.
TEST_F(Export, AFullDiskSaysSo) {
    record(noise(40000, 1000), 40000);
    const fs::path full = dir / "full";
    fs::create_directories(full);
    if (runProgram("mount", {"-t", "tmpfs", "-o", "size=16k", "tmpfs", full.string()}).exitStatus !=
        0)
        GTEST_SKIP() << "no small file system can be mounted here";
    const struct Unmount {
        std::string path;
        ~Unmount() { runProgram("umount", {path}); }
    } unmount{full.string()};
    EXPECT_EQ(save(full / "loop.wav"), TransferOutcome::Failed);
    ASSERT_EQ(reporter.popups.size(), 1u);
    EXPECT_NE(reporter.popups[0].second.find("No space left on device"), std::string::npos)
        << reporter.popups[0].second;
    EXPECT_TRUE(fs::is_empty(full));
}
