// SPDX-License-Identifier: GPL-3.0-or-later
// Audio transfer through the looper model's presets, loaded from a card image.
#include "audio/PresetAudio.h"

#include "audio/AudioExport.h"
#include "audio/AudioImport.h"
#include "audio/AudioMessages.h"
#include "model/LooperHW.h"
#include "model/ModelPopup.h"
#include "model/Preset.h"
#include "tests/DiskIO/ToldMessages.h"
#include "tests/audio/AudioFixtures.h"

#include <gtest/gtest.h>
#include <sndfile.h>

using namespace AudioMessages;

namespace {

// Drives imports and exports through PresetAudio on the presets of a LooperHW model that sits on a
// temporary card image. A test writes a WAV, hands it to loadAudioToSlot, then judges the result
// three ways: by the model's fields, by a header read afresh from the image, and by the popups
// collected. Popups from the transfer land in the reporter and those of the model in modelPopups,
// so a test can require both to be empty.
class ModelAudio : public ::testing::Test {
  protected:
    void SetUp() override {
        ModelPopup::setMessages(&told_);
        looper = std::make_unique<LooperHW>("Quorvale Looper", card.openLooper());
        environment.soxPath = "sox";
        environment.tmpdir = tmp.path().string();
    }
    // Runs before the fixture's members are destroyed, so ModelPopup is not left pointing at a
    // dead told_.
    void TearDown() override { ModelPopup::setMessages(nullptr); }
    ToldMessages told_{
        [this](const std::string& t, const std::string& x) { modelPopups.emplace_back(t, x); }};
    Preset& preset(int n) { return *looper->Presets[n]; }

    CardImage card{128ull << 20, 3};
    TempDir src, tmp;
    std::unique_ptr<LooperHW> looper;
    ImportEnvironment environment;
    RecordingReporter reporter;
    std::vector<std::pair<std::string, std::string>> modelPopups;
};

} // namespace

TEST_F(ModelAudio, ImportCommitsTheWholePresetThenExportReadsItBack) {
    // 1280 stereo frames are 2560 interleaved values, the Length expected below. The count is a
    // whole multiple of 128 frames, so the export can match the source sample for sample.
    const auto samples = noise(2 * 1280, 8000000, 3);
    writeTestWav(src / "take.wav", samples, 2, 44100, SF_FORMAT_PCM_24);
    PresetAudio audio(preset(1));
    ASSERT_EQ(
        loadAudioToSlot(audio, 1, (src / "take.wav").string(), false, 1.0, environment, reporter),
        TransferOutcome::Done);
    EXPECT_TRUE(preset(1).audioRec);
    EXPECT_TRUE(preset(1).loopRec[0]);
    EXPECT_FALSE(preset(1).loopRec[1]);

    // Opening the looper again reads the header from the image, so these checks cover what was
    // committed and not the model's memory.
    const NamedItems onCard = card.openLooper()->getSlotHeader(1);
    EXPECT_EQ(onCard["Loop"][0]["Length"].toInt(), 2560);
    EXPECT_EQ(onCard["Loop"][0]["BasePosition"].toInt(), 1);
    EXPECT_EQ(onCard["Loop"][1]["BasePosition"].toInt(), 0);
    EXPECT_EQ(onCard["Loop"][0]["Data"]["Base"]["AbsMaxVal"].toInt(), preset(1).absMaxVal[0]);
    EXPECT_EQ(onCard["Flags"].bits().get("AudioRec"), 1);
    // The full write-back stores the default title as the slot's name.
    EXPECT_EQ(onCard["SlotName"].bytes(), std::string("Preset 1") + std::string(8, '\0'));

    ASSERT_EQ(saveAudioFromSlot(audio, 1, (src / "back.wav").string(), reporter),
              TransferOutcome::Done);
    EXPECT_EQ(readTestWav(src / "back.wav").samples, samples);
    EXPECT_TRUE(reporter.popups.empty());
    EXPECT_TRUE(modelPopups.empty());
}

TEST_F(ModelAudio, CapacitiesComeFromTheStoredMultiplier) {
    // Slot 2 is formatted with multiplier x2: loop 1 holds less than at x1, loop 2 twice that.
    Preset& p = preset(2);
    // Both conditions must hold, or the two cases below would test the same limit.
    ASSERT_EQ(PresetAudio(p).multiplierFactor(), 2);
    ASSERT_LT(p.loop1SamplesLength, p.loop1MaxSamplesLength);
    PresetAudio audio(p);
    struct Case {
        int loop;
        std::int64_t frames;
        const char* message;
    };
    // Each file exceeds its limit by a full 128 frames, because a shorter tail is dropped and the
    // file accepted.
    const Case cases[] = {
        {1, p.loop1SamplesLength + 128, TOO_LONG_FOR_LOOP_1},
        {2, p.loop1MaxSamplesLength + 128, TOO_LONG_FOR_LOOPER},
    };
    const std::string before = card.contentHash();
    for (const Case& c : cases) {
        writeTestWav(src / "long.wav", std::vector<std::int32_t>(2 * c.frames, 0), 2, 44100,
                     SF_FORMAT_PCM_16);
        reporter.popups.clear();
        EXPECT_EQ(loadAudioToSlot(audio, c.loop, (src / "long.wav").string(), false, 1.0,
                                  environment, reporter),
                  TransferOutcome::Refused);
        ASSERT_EQ(reporter.popups.size(), 1u);
        EXPECT_EQ(reporter.popups[0].first, FILE_TOO_LONG);
        // rfind from position 0 finds only a prefix: the reason must open the text, and the
        // lengths may follow it.
        EXPECT_EQ(reporter.popups[0].second.rfind(c.message, 0), 0u) << reporter.popups[0].second;
    }
    EXPECT_EQ(card.contentHash(), before);
}
