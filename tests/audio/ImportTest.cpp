// SPDX-License-Identifier: GPL-3.0-or-later
// The whole import with the real converter on small generated files, into a card image.
#include "audio/AudioExport.h"
#include "audio/AudioImport.h"
#include "audio/AudioMessages.h"
#include "audio/SampleConverters.h"
#include "tests/audio/AudioFixtures.h"

#include <QCoreApplication>
#include <fstream>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace AudioMessages;

namespace {

constexpr int SLOT = 1; // multiplier x1
constexpr std::uint64_t CARD_BYTES = 128ull << 20;

class Import : public ::testing::Test {
  protected:
    void SetUp() override {
        preset = std::make_unique<CardPreset>(card.openLooper(), SLOT);
        environment.soxPath = "sox";
        environment.tmpdir = tmp.path().string();
    }
    TransferOutcome load(const fs::path& file, int loop = 1, bool split = false,
                         double volume = 1.0) {
        return loadAudioToSlot(*preset, loop, file.string(), split, volume, environment, reporter);
    }
    // The loop's words as the card holds them.
    std::vector<std::int32_t> loopWords(int loop) {
        std::vector<std::int32_t> words;
        for (const Bytes& chunk : preset->looperData().getBaseReadIterator(SLOT, loop, 4096))
            for (std::size_t i = 0; i < chunk.size(); i += 4)
                words.push_back(static_cast<std::int32_t>(
                    (std::uint32_t(chunk[i]) << 24) | (std::uint32_t(chunk[i + 1]) << 16) |
                    (std::uint32_t(chunk[i + 2]) << 8) | chunk[i + 3]));
        return words;
    }
    std::int64_t length(int loopIndex = 0) {
        return preset->header()["Loop"][loopIndex]["Length"].toInt();
    }
    bool tmpdirEmpty() { return fs::is_empty(tmp.path()); }

    CardImage card{CARD_BYTES, 2};
    TempDir src, tmp;
    std::unique_ptr<CardPreset> preset;
    ImportEnvironment environment;
    RecordingReporter reporter;
};

} // namespace

TEST_F(Import, RoundTripGivesTheSameSamples) {
    const std::size_t frames = 128 * 50;
    auto samples = noise(2 * frames, 8388607, 7);
    samples[11] = -8388607; // the peak: at most 8388607 keeps the export unscaled
    writeTestWav(src / "song.wav", samples, 2, 44100, SF_FORMAT_PCM_24);

    ASSERT_EQ(load(src / "song.wav"), TransferOutcome::Done);
    EXPECT_TRUE(reporter.popups.empty());
    EXPECT_EQ(reporter.title, "Preset 1: Loop 1");
    EXPECT_EQ(reporter.steps, 3);
    EXPECT_EQ(reporter.tasks, 2);
    EXPECT_FALSE(reporter.open);
    const NamedItems header = preset->header();
    EXPECT_EQ(header["Loop"][0]["Length"].toInt(), 2 * static_cast<std::int64_t>(frames));
    EXPECT_EQ(header["Loop"][0]["BasePosition"].toInt(), 1);
    EXPECT_EQ(header["Loop"][0]["Data"]["Base"]["AbsMaxVal"].toInt(), 8388607);
    EXPECT_TRUE(tmpdirEmpty()); // the converted file is gone

    ASSERT_EQ(saveAudioFromSlot(*preset, 1, (src / "out.wav").string(), reporter),
              TransferOutcome::Done);
    const TestWav out = readTestWav(src / "out.wav");
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.rate, 44100);
    EXPECT_EQ(out.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    EXPECT_EQ(out.samples, samples);
}

TEST_F(Import, GeneratedSourcesOfManyKinds) {
    struct Case {
        const char* name;
        std::vector<std::string> soxArguments; // before the file name
        TransferOutcome outcome;
        std::int64_t frames; // converted frames, or -1 when only "some" is known
    };
    const std::vector<std::string> synth{"synth", "0.1", "sine", "440"};
    const Case cases[] = {
        {"mono16.wav", {"-r", "44100", "-c", "1", "-b", "16"}, TransferOutcome::Done, 4410},
        {"stereo8.wav", {"-r", "44100", "-c", "2", "-b", "8"}, TransferOutcome::Done, 4410},
        {"stereo32.wav", {"-r", "44100", "-c", "2", "-b", "32"}, TransferOutcome::Done, 4410},
        {"float.wav",
         {"-r", "44100", "-c", "2", "-e", "floating-point", "-b", "32"},
         TransferOutcome::Done,
         4410},
        {"low.wav", {"-r", "22050", "-c", "1", "-b", "16"}, TransferOutcome::Done, 4410},
        {"high.wav", {"-r", "48000", "-c", "2", "-b", "24"}, TransferOutcome::Done, 4410},
        {"song.flac", {"-r", "44100", "-c", "2", "-b", "16"}, TransferOutcome::Done, 4410},
        {"song.mp3", {"-r", "44100", "-c", "2"}, TransferOutcome::Done, -1},
        {"three.wav", {"-r", "44100", "-c", "3", "-b", "16"}, TransferOutcome::Refused, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"-n"};
        args.insert(args.end(), c.soxArguments.begin(), c.soxArguments.end());
        args.push_back((src / c.name).string());
        args.insert(args.end(), synth.begin(), synth.end());
        runSox(args);
        reporter.popups.clear();
        card.writeSectors(preset->looperData().getLayerStartAddresses(SLOT)[0].firstSector,
                          Bytes(512 * 80, 0xAA));
        const std::string before = c.outcome == TransferOutcome::Done ? "" : card.contentHash();
        ASSERT_EQ(load(src / c.name), c.outcome);
        EXPECT_TRUE(tmpdirEmpty());
        if (c.outcome != TransferOutcome::Done) {
            EXPECT_EQ(card.contentHash(), before);
            ASSERT_EQ(reporter.popups.size(), 1u);
            EXPECT_EQ(reporter.popups[0].second, MORE_THAN_TWO_CHANNELS);
            continue;
        }
        EXPECT_TRUE(reporter.popups.empty());
        const std::int64_t frames = c.frames >= 0 ? c.frames : length() / 2;
        EXPECT_GT(frames, 3000);
        EXPECT_EQ(length(), 2 * (frames - frames % 128));
        const auto words = loopWords(1);
        ASSERT_EQ(words.size(), static_cast<std::size_t>(length()));
        // A sine at 440 Hz: both channels carry it (mono is copied to both), never silence.
        std::int64_t peak[2] = {0, 0};
        for (std::size_t i = 0; i < words.size(); ++i)
            peak[i % 2] = std::max<std::int64_t>(peak[i % 2], std::abs(std::int64_t{words[i]}));
        EXPECT_GT(peak[0], 1000);
        EXPECT_NEAR(peak[0], peak[1], peak[0] / 100); // 16-bit sources carry dither
    }
}

// A float source keeps its level: the same quiet sine as float and as 32-bit integers gives
// the same words and the same peak, at a tenth of full scale. (The two files sox generates
// differ by a few parts in 2^31, so the words are compared within 2^12.)
TEST_F(Import, FloatSourcesLoadAtTheirOwnLevel) {
    std::vector<std::int32_t> loaded[2];
    std::int64_t peaks[2] = {0, 0};
    const char* encodings[2] = {"floating-point", "signed-integer"};
    for (int i = 0; i < 2; ++i) {
        const fs::path file = src / (std::string(encodings[i]) + ".wav");
        runSox({"-n", "-r", "44100", "-c", "2", "-e", encodings[i], "-b", "32", file.string(),
                "synth", "0.1", "sine", "440", "vol", "0.1"});
        ASSERT_EQ(load(file, 1, false, 0.5), TransferOutcome::Done);
        loaded[i] = loopWords(1);
        peaks[i] = preset->header()["Loop"][0]["Data"]["Base"]["AbsMaxVal"].toInt();
    }
    ASSERT_EQ(loaded[0].size(), loaded[1].size());
    ASSERT_FALSE(loaded[0].empty());
    for (std::size_t i = 0; i < loaded[0].size(); ++i)
        ASSERT_NEAR(loaded[0][i], loaded[1][i], 4096) << "word " << i;
    EXPECT_NEAR(peaks[0], peaks[1], 4096);
    EXPECT_NEAR(peaks[0], 0.05 * 2147483648.0, 0.05 * 2147483648.0 / 100); // 0.1 at volume 0.5
}

TEST_F(Import, SplitModePutsTheSourceOnOneSide) {
    runSox({"-n", "-r", "44100", "-c", "1", "-b", "24", (src / "mono.wav").string(), "synth", "0.1",
            "sine", "440"});
    ASSERT_EQ(load(src / "mono.wav", 2, true), TransferOutcome::Done);
    // Loop 2: the left channel is silent, the right carries the source.
    const auto words = loopWords(2);
    ASSERT_FALSE(words.empty());
    std::int64_t left = 0, right = 0;
    for (std::size_t i = 0; i < words.size(); i += 2) {
        left = std::max<std::int64_t>(left, std::abs(std::int64_t{words[i]}));
        right = std::max<std::int64_t>(right, std::abs(std::int64_t{words[i + 1]}));
    }
    EXPECT_EQ(left, 0);
    EXPECT_GT(right, 1000);
}

TEST_F(Import, FilesThatAreNotAudioReachNeitherDialogNorCard) {
    std::ofstream(src / "notes.txt") << "shopping list";
    std::ofstream(src / "empty.wav");
    const std::string before = card.contentHash();
    for (const char* name : {"notes.txt", "empty.wav"}) {
        SCOPED_TRACE(name);
        reporter.popups.clear();
        EXPECT_EQ(load(src / name), TransferOutcome::Failed);
        ASSERT_EQ(reporter.popups.size(), 1u);
        EXPECT_EQ(reporter.popups[0].first, LOAD_AUDIO_ERROR);
        // The converter's own words reach the user.
        EXPECT_NE(reporter.popups[0].second.find("sox FAIL"), std::string::npos)
            << reporter.popups[0].second;
    }
    EXPECT_EQ(reporter.opened, 0);
    EXPECT_EQ(card.contentHash(), before);
}

TEST_F(Import, ConversionFailuresWriteNothingEvenWithExitStatusZero) {
    // A truncated flac: the converter prints FAIL, exits with 0 and leaves a readable WAV.
    runSox({"-n", "-r", "44100", "-c", "2", "-b", "16", (src / "full.flac").string(), "synth", "3",
            "sine", "440"});
    const Bytes whole = readFile(src / "full.flac");
    std::ofstream(src / "cut.flac", std::ios::binary)
        .write(reinterpret_cast<const char*>(whole.data()), 20000);
    // The disk filling up while the converter writes: exit 2 (or 0 with FAIL on some builds).
    int exitStatus = 2;
    environment.runner = [&exitStatus](const std::vector<std::string>& command) {
        CommandResult r = runCommand(command);
        if (command[1] == "-S" && command[2].ends_with("full.flac")) {
            r.exitStatus = exitStatus;
            r.errors +=
                "sox FAIL sox: `x.wav' error writing output file: No space left on device\n";
        }
        return r;
    };
    const std::string before = card.contentHash();
    EXPECT_EQ(load(src / "cut.flac"), TransferOutcome::Failed);
    EXPECT_EQ(load(src / "full.flac"), TransferOutcome::Failed);
    exitStatus = 0;
    EXPECT_EQ(load(src / "full.flac"), TransferOutcome::Failed);
    EXPECT_EQ(card.contentHash(), before);
    EXPECT_EQ(preset->recordCalls, 0);
    EXPECT_FALSE(reporter.open);
    EXPECT_TRUE(tmpdirEmpty());
    ASSERT_EQ(reporter.popups.size(), 3u);
    EXPECT_EQ(reporter.popups[0].first, LOAD_AUDIO_ERROR);
    EXPECT_NE(reporter.popups[0].second.find("LOST_SYNC"), std::string::npos);
    EXPECT_NE(reporter.popups[2].second.find("No space left on device"), std::string::npos);
}

TEST_F(Import, TooLongByProbeOrOnlyAfterConversion) {
    preset->setCapacities(1024, 1024, 1);
    // 4410 frames by the probe: refused before any dialog.
    runSox({"-n", "-r", "44100", "-c", "2", (src / "long.wav").string(), "synth", "0.1", "sine",
            "440"});
    // Three channels and too long: the length speaks first.
    runSox({"-n", "-r", "44100", "-c", "3", (src / "long3.wav").string(), "synth", "0.1", "sine",
            "440"});
    // 1000 stereo frames at 22.05 kHz convert to 2000 frames: the probe counts frames, not
    // samples, at the source's rate.
    writeTestWav(src / "low.wav", noise(2000, 30000), 2, 22050, SF_FORMAT_PCM_16);
    // 1256 frames at 44.1 kHz (a block of 128 frames more than the layer holds, once rounded
    // down), which a converter that misjudges its length (as it does for some compressed files)
    // reports as 900: the converted file decides.
    writeTestWav(src / "estimated.wav", noise(2 * 1256, 30000), 2, 44100, SF_FORMAT_PCM_16);
    environment.runner = [](const std::vector<std::string>& command) {
        if (command[1] == "--i" && command[2] == "-s" && command[3].ends_with("estimated.wav"))
            return CommandResult{0, "900\n", ""};
        return runCommand(command);
    };
    const std::string before = card.contentHash();
    EXPECT_EQ(load(src / "long.wav"), TransferOutcome::Refused);
    EXPECT_EQ(load(src / "long3.wav"), TransferOutcome::Refused);
    EXPECT_EQ(load(src / "low.wav"), TransferOutcome::Refused);
    EXPECT_EQ(reporter.opened, 0);
    EXPECT_EQ(load(src / "estimated.wav"), TransferOutcome::Refused);
    EXPECT_EQ(reporter.opened, 1);
    EXPECT_FALSE(reporter.open);
    EXPECT_EQ(card.contentHash(), before);
    EXPECT_EQ(preset->recordCalls, 0);
    ASSERT_EQ(reporter.popups.size(), 4u);
    for (const auto& [title, text] : reporter.popups) {
        EXPECT_EQ(title, FILE_TOO_LONG);
        EXPECT_EQ(text.rfind(TOO_LONG_FOR_LOOPER, 0), 0u) << text;
    }
    // The converted file's length, not the converter's estimate of 900 frames: 1152 frames.
    EXPECT_NE(reporter.popups[3].second.find("The file is 0.027 s long"), std::string::npos)
        << reporter.popups[3].second;
    EXPECT_TRUE(tmpdirEmpty());
}

// The early length, in frames at 44100 Hz: the converter rounds to the nearest frame.
TEST(ConvertedLength, CountsFramesAtTheConvertedRate) {
    struct Case {
        std::int64_t frames, rate, length;
    };
    for (const Case& c :
         {Case{44100, 44100, 44032}, Case{1000, 22050, 1920}, Case{48000, 48000, 44032},
          Case{128, 44100, 128}, Case{127, 44100, 0}, Case{0, 0, 0}})
        EXPECT_EQ(convertedLength(c.frames, c.rate), c.length) << c.frames << " at " << c.rate;
}

TEST_F(Import, UserFilesBesideTheSourceAreLeftAlone) {
    // song.wav in a read-only folder, with the user's own songp.wav beside it, and a file
    // whose name begins with "-", given as a relative path.
    runSox({"-n", "-r", "44100", "-c", "2", (src / "song.wav").string(), "synth", "0.1", "sine",
            "440"});
    std::ofstream(src / "songp.wav") << "my other take";
    fs::copy_file(src / "song.wav", src / "-x.wav");
    fs::permissions(src.path(),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    ASSERT_EQ(load(src / "song.wav"), TransferOutcome::Done);
    const fs::path cwd = fs::current_path();
    fs::current_path(src.path());
    const TransferOutcome dash = load("-x.wav", 2);
    fs::current_path(cwd);
    EXPECT_EQ(dash, TransferOutcome::Done);
    EXPECT_TRUE(reporter.popups.empty());
    EXPECT_EQ(readFile(src / "songp.wav"),
              Bytes({'m', 'y', ' ', 'o', 't', 'h', 'e', 'r', ' ', 't', 'a', 'k', 'e'}));
    EXPECT_TRUE(tmpdirEmpty());
    EXPECT_EQ(length(0), length(1));
}

// The converter gets the path as given, made absolute: ".." after a symbolic link stays, so
// the file the user named is the one converted.
TEST_F(Import, PathsAreMadeAbsoluteWithoutNormalising) {
    fs::create_directories(src / "real" / "sub");
    fs::create_symlink(src / "real" / "sub", src / "link");
    std::ofstream(src / "real" / "x.wav") << "the user's file";
    std::ofstream(src / "x.wav") << "another file";
    std::vector<std::string> probed;
    environment.runner = [&probed](const std::vector<std::string>& command) {
        probed.push_back(command.back());
        return CommandResult{1, "", "stop here"};
    };
    const fs::path cwd = fs::current_path();
    fs::current_path(src.path());
    load("link/../x.wav");
    fs::current_path(cwd);
    ASSERT_EQ(probed.size(), 1u);
    EXPECT_EQ(probed[0], (src / "link/../x.wav").string());
}

// Only regular files are probed: a FIFO would block the converter, and the editor, for ever.
TEST_F(Import, WhatIsNotARegularFileIsRefusedBeforeTheConverterRuns) {
    ASSERT_EQ(::mkfifo((src / "fifo.wav").c_str(), 0600), 0);
    fs::create_directories(src / "folder.wav");
    int runs = 0;
    environment.runner = [&runs](const std::vector<std::string>&) {
        ++runs;
        return CommandResult{0, "1\n", ""};
    };
    for (const char* name : {"fifo.wav", "folder.wav", "missing.wav"}) {
        SCOPED_TRACE(name);
        reporter.popups.clear();
        const std::string before = card.contentHash();
        EXPECT_EQ(load(src / name), TransferOutcome::Failed);
        EXPECT_EQ(card.contentHash(), before);
        ASSERT_EQ(reporter.popups.size(), 1u);
        EXPECT_EQ(reporter.popups[0].first, LOAD_AUDIO_ERROR);
        EXPECT_NE(reporter.popups[0].second.find(name), std::string::npos);
    }
    EXPECT_EQ(runs, 0);
}

TEST_F(Import, CommandsAreHandedOverAsArguments) {
    // Captured instead of run: four probes, then the converter into a folder of its own in the
    // run's directory.
    std::vector<std::vector<std::string>> commands;
    // The converter creates its output: nothing is there yet, in a folder only this user enters.
    bool outputThere = true;
    fs::perms folderMode = fs::perms::unknown;
    environment.soxPath = "/opt/cb/sox";
    environment.runner = [&](const std::vector<std::string>& command) {
        commands.push_back(command);
        const std::string flag = command.size() > 2 ? command[2] : "";
        if (command[1] != "--i" && command.size() > 8) {
            outputThere = fs::exists(command[8]);
            folderMode = fs::status(fs::path(command[8]).parent_path()).permissions();
        }
        if (command[1] == "--i")
            return CommandResult{0,
                                 flag == "-s"   ? "9000\n"
                                 : flag == "-c" ? "1\n"
                                 : flag == "-r" ? "44100\n"
                                                : "16\n",
                                 ""};
        return CommandResult{0, "", ""};
    };
    std::ofstream(src / "a b.mp3") << "not really mp3";
    const fs::path cwd = fs::current_path();
    fs::current_path(src.path());
    EXPECT_EQ(load("a b.mp3", 2, true, 0.5), TransferOutcome::Failed); // nothing converted
    fs::current_path(cwd);
    const std::string source = (src / "a b.mp3").string();
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_EQ(commands[0], (std::vector<std::string>{"/opt/cb/sox", "--i", "-s", source}));
    EXPECT_EQ(commands[1], (std::vector<std::string>{"/opt/cb/sox", "--i", "-c", source}));
    EXPECT_EQ(commands[2], (std::vector<std::string>{"/opt/cb/sox", "--i", "-b", source}));
    EXPECT_EQ(commands[3], (std::vector<std::string>{"/opt/cb/sox", "--i", "-r", source}));
    const std::string out = commands[4][8];
    EXPECT_EQ(fs::path(out).parent_path().parent_path(), tmp.path());
    EXPECT_TRUE(out.ends_with(".wav"));
    EXPECT_FALSE(outputThere);
    EXPECT_EQ(folderMode, fs::perms::owner_all);
    EXPECT_EQ(commands[4], (std::vector<std::string>{"/opt/cb/sox", "-S", source, "-c2", "-b", "16",
                                                     "-r44.1k", "-twavpcm", out, "gain",
                                                     "-6.020599913279624", "remix", "0", "1"}));
    // Progress: 8960 frames x 1 channel at first, then the source's size in bytes.
    ASSERT_GE(reporter.ranges.size(), 2u);
    EXPECT_EQ(reporter.ranges[0], std::make_pair(std::int64_t{0}, std::int64_t{8960}));
    EXPECT_TRUE(tmpdirEmpty());
}
