// SPDX-License-Identifier: GPL-3.0-or-later
// A card that goes away in the middle of a change, with the history on: the change says the
// looper is gone ("No Looper") first, without a question about the history; a load it cuts
// off keeps its snapshot, and the card's next opening puts the card back byte for byte.
#include "DiskIO/format/DiskErrors.h"
#include "audio/AudioImport.h"
#include "audio/AudioMessages.h"
#include "audio/PresetAudio.h"
#include "model/LooperHW.h"
#include "model/ModelMessages.h"
#include "model/ModelPopup.h"
#include "model/Preset.h"
#include "tests/DiskIO/ToldMessages.h"
#include "tests/DiskIO/WrappedDisk.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/model/ModelTestSupport.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace {

// Gone for good from the first call `goes` names: every read, write and flush then fails as
// on a card pulled out of its reader.
class GoneDisk : public WrappedDisk {
  public:
    using Goes = std::function<bool(const char* what, std::uint64_t sector)>;
    GoneDisk(std::unique_ptr<DiskObject> disk, Goes goes)
        : WrappedDisk(std::move(disk)), goes_(std::move(goes)) {}
    Bytes readData(std::uint64_t first, std::uint64_t count) override {
        check("read", first);
        return WrappedDisk::readData(first, count);
    }
    void writeData(std::uint64_t first, ByteView data) override {
        check("write", first);
        WrappedDisk::writeData(first, data);
    }
    void flush() override {
        check("flush", 0);
        WrappedDisk::flush();
    }
    std::string kind() const override { return "GoneDisk"; }
    bool gone = false;

  private:
    void check(const char* what, std::uint64_t sector) {
        gone = gone || (goes_ && goes_(what, sector));
        if (gone)
            throw DiskIOError(std::string("Could not ") + what + " the card: No such device",
                              ENODEV);
    }
    Goes goes_;
};

// Counts the questions about going on without a snapshot; never goes on.
class AskingHooks : public EditHooks {
  public:
    bool goOnWithoutSnapshot(const std::string&) override {
        ++asked;
        return false;
    }
    int asked = 0;
};

class CardGone : public ::testing::Test {
  protected:
    void SetUp() override {
        nameAllSlots(card);
        // Loading's own writes are made once, so that the card's hash stays from here on.
        LooperHW("Quorvale Looper", card.openLooper());
        before = card.contentHash();
        options.root = (dir / "history").string();
        ModelPopup::setMessages(&told);
    }
    void TearDown() override { ModelPopup::setMessages(nullptr); }

    std::unique_ptr<LooperHW> open(GoneDisk::Goes goes, GoneDisk*& disk) {
        auto gone = std::make_unique<GoneDisk>(card.openDisk(), std::move(goes));
        disk = gone.get();
        auto looperDisk = std::make_unique<LooperDisk>(std::move(gone));
        EXPECT_TRUE(looperDisk->isFormatted());
        auto looper = std::make_unique<LooperHW>("Quorvale Looper", std::move(looperDisk), nullptr,
                                                 false, &hooks);
        looper->edits().keepHistory(options);
        return looper;
    }

    CardImage card{256ull << 20, 3};
    std::string before;
    TempDir dir;
    HistoryOptions options;
    AskingHooks hooks;
    std::vector<std::pair<std::string, std::string>> popups;
    ToldMessages told{[this](const std::string& title, const std::string& text) {
        popups.emplace_back(title, text);
    }};
};

TEST_F(CardGone, AChangeSaysNoLooperWithoutAskingAboutTheHistory) {
    GoneDisk* disk = nullptr;
    auto looper = open({}, disk);
    disk->gone = true;
    looper->Presets[1]->setMeasuresIn(5);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].first, ModelMessages::NO_LOOPER);
    EXPECT_EQ(hooks.asked, 0);
    EXPECT_EQ(card.contentHash(), before);
}

TEST_F(CardGone, ALoadCutOffIsPutBackWhenTheCardIsNextOpened) {
    const std::uint64_t layer = PARTITION_START + LooperHW("Quorvale Looper", card.openLooper())
                                                      .looperData->getLayerStartAddresses(1)[0]
                                                      .firstSector;
    writeTestWav(dir / "take.wav", noise(2 * 8 * 4096, 8000000), 2, 44100, SF_FORMAT_PCM_24);
    {
        // Gone once a second chunk of audio is on its way.
        int audioWrites = 0;
        GoneDisk* disk = nullptr;
        auto looper = open(
            [&](const char* what, std::uint64_t sector) {
                return std::string(what) == "write" && sector >= layer && ++audioWrites == 2;
            },
            disk);
        Preset& preset = *looper->Presets[1];
        CardEdit edit = preset.loadEdit(1, "Load take.wav into loop 1");
        PresetAudio audio(preset);
        RecordingReporter reporter;
        EXPECT_EQ(writeWaveFile(audio, 0, (dir / "take.wav").string(), reporter),
                  TransferOutcome::Failed);
        ASSERT_EQ(reporter.popups.size(), 1u);
        EXPECT_EQ(reporter.popups[0].first, ModelMessages::NO_LOOPER);
        EXPECT_NE(reporter.popups[0].second.find(AudioMessages::NOT_PUT_BACK), std::string::npos)
            << reporter.popups[0].second;
        EXPECT_NE(reporter.popups[0].second.find("No such device"), std::string::npos);
        EXPECT_EQ(hooks.asked, 0);
    }
    // The header names the new audio, of which one chunk reached the card.
    EXPECT_NE(card.contentHash(), before);

    LooperHW again("Quorvale Looper", card.openLooper());
    again.edits().keepHistory(options);
    const std::optional<StepInfo> pending = again.edits().history()->putBackPending();
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->what, "Load take.wav into loop 1 (unfinished)");
    Progress quiet;
    again.edits().finishPuttingBack(pending->id, quiet);
    EXPECT_EQ(card.contentHash(), before);
    EXPECT_FALSE(again.edits().history()->putBackPending().has_value());
}

} // namespace
