// cuebench-card import, export and export-all on a card image.
#include "audio/AudioMessages.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/tools/RunTool.h"

#include <gtest/gtest.h>
#include <sndfile.h>

TEST(AudioCommands, ImportThenExportAndExportAll) {
    CardImage card(128ull << 20, 2);
    TempDir dir;
    const auto samples = noise(2 * 1280, 8000000, 9);
    writeTestWav(dir / "take.wav", samples, 2, 44100, SF_FORMAT_PCM_24);

    const ProcessResult imported =
        runCardTool({"import", card.path(), "1", "2", (dir / "take.wav").string()});
    ASSERT_EQ(imported.exitStatus, 0) << imported.errors;
    EXPECT_NE(imported.output.find("1280 frames"), std::string::npos) << imported.output;

    ASSERT_EQ(runCardTool({"export", card.path(), "1", "2", (dir / "out.wav").string()}).exitStatus,
              0);
    EXPECT_EQ(readTestWav(dir / "out.wav").samples, samples);

    const ProcessResult all = runCardTool({"export-all", card.path(), (dir / "all").string()});
    ASSERT_EQ(all.exitStatus, 0) << all.errors;
    EXPECT_EQ(readTestWav(dir / "all" / "Quorvale Looper-Preset 1-1-2.wav").samples, samples);
    EXPECT_NE(all.output.find("1 loop saved"), std::string::npos) << all.output;
}

TEST(AudioCommands, RefusalsPrintThePopupTextsAndChangeNothing) {
    CardImage card(128ull << 20, 2);
    TempDir dir;
    runSox({"-n", "-r", "44100", "-c", "3", (dir / "three.wav").string(), "synth", "0.1", "sine",
            "440"});
    const std::string before = card.contentHash();
    const ProcessResult three =
        runCardTool({"import", card.path(), "1", "1", (dir / "three.wav").string()});
    EXPECT_EQ(three.exitStatus, 1);
    EXPECT_NE(three.errors.find(std::string(AudioMessages::LOAD_AUDIO_ERROR) + ": " +
                                AudioMessages::MORE_THAN_TWO_CHANNELS),
              std::string::npos)
        << three.errors;
    const ProcessResult badVolume = runCardTool(
        {"import", card.path(), "1", "1", (dir / "three.wav").string(), "--volume", "2"});
    EXPECT_EQ(badVolume.exitStatus, 2);
    EXPECT_EQ(card.contentHash(), before);

    // A loop with no audio is not exported as an empty WAV file.
    const ProcessResult empty =
        runCardTool({"export", card.path(), "1", "1", (dir / "empty.wav").string()});
    EXPECT_EQ(empty.exitStatus, 1);
    EXPECT_NE(empty.errors.find("holds no audio; nothing was written"), std::string::npos)
        << empty.errors;
    EXPECT_FALSE(std::filesystem::exists(dir / "empty.wav"));

    runSox({"-n", "-r", "44100", "-c", "2", (dir / "two.wav").string(), "synth", "0.1", "sine",
            "440"});
    ASSERT_EQ(runCardTool({"import", card.path(), "1", "1", (dir / "two.wav").string()}).exitStatus,
              0);
    const ProcessResult missing =
        runCardTool({"export", card.path(), "1", "1", (dir / "no" / "x.wav").string()});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_NE(missing.errors.find(AudioMessages::AUDIO_SAVE_ERROR), std::string::npos);
}
