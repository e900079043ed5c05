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

class AudioCommandRefusals : public ToolTest {};

// Refusals print the popups' texts; a loop with no audio is not exported as an empty WAV file.
TEST_F(AudioCommandRefusals, PrintThePopupTextsAndChangeNothing) {
    CardImage card(128ull << 20, 2);
    runSox({"-n", "-r", "44100", "-c", "3", file("three.wav"), "synth", "0.1", "sine", "440"});
    runSox({"-n", "-r", "44100", "-c", "2", file("two.wav"), "synth", "0.1", "sine", "440"});
    ASSERT_EQ(runCardTool({"import", card.path(), "1", "2", file("two.wav")}).exitStatus, 0);
    struct Case {
        const char* name;
        Refusal refusal;
    };
    for (const Case& c : {
             Case{"three channels",
                  {{"import", card.path(), "1", "1", file("three.wav")},
                   1,
                   std::string(AudioMessages::LOAD_AUDIO_ERROR) + ": " +
                       AudioMessages::MORE_THAN_TWO_CHANNELS}},
             Case{"loud volume",
                  {{"import", card.path(), "1", "1", file("two.wav"), "--volume", "2"},
                   2,
                   "--volume"}},
             Case{"loop without audio",
                  {{"export", card.path(), "1", "1", file("empty.wav")},
                   1,
                   "holds no audio; nothing was written"}},
             Case{"missing folder",
                  {{"export", card.path(), "1", "2", file("no/x.wav")},
                   1,
                   AudioMessages::AUDIO_SAVE_ERROR}},
         }) {
        SCOPED_TRACE(c.name);
        expectRefused(c.refusal);
    }
}
