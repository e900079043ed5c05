// SPDX-License-Identifier: GPL-3.0-or-later
// The model's card-side copies: the presets take what reached the card, and a write that fails
// part way leaves a card whose headers claim no audio that is not there.
#include "model/LoopCopy.h"

#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/system/Diagnostics.h"
#include "model/Preset.h"
#include "tests/model/ModelTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr std::uint64_t WORDS = 5000 * WORDS_PER_SECTOR; // more than two chunks of a copy

class LoopCopy : public ::testing::Test {
  protected:
    void SetUp() override {
        Diagnostics::setStream(nullptr);
        nameAllSlots(card);
        // Preset 1: loop 1 recorded, its base in layer 2, words that tell one sector from another.
        NamedItems header = cardSlotHeader(card, 1);
        header["Flags"].bits().set("AudioRec", 1);
        header["Loop"][0]["Length"] = WORDS;
        header["Loop"][0]["BasePosition"] = 2;
        header["Loop"][0]["Data"]["Base"]["AbsMaxVal"] = 12345;
        putSlotHeader(card, 1, header);
        const Layer layer = layersOfSlotHeader(header)[1];
        Bytes words(WORDS * 4);
        for (std::size_t i = 0; i < words.size(); ++i)
            words[i] = static_cast<std::uint8_t>(i * 7 + i / 512);
        card.writeSectors(layer.firstSector, words);
        looper = loadLooper(card, log);
        log->clear();
    }
    Preset& preset(int n) { return *looper->Presets.at(static_cast<std::size_t>(n)); }
    void keepHistory() {
        HistoryOptions options;
        options.root = (history.path() + "/history").toStdString();
        looper->edits().keepHistory(options);
    }
    // The first sector of a loop's first layer, as the card's header lays it out now.
    std::uint64_t firstLayer(int n, int loop) {
        return layersOfSlotHeader(cardSlotHeader(card, n))[static_cast<std::size_t>(3 * (loop - 1))]
            .firstSector;
    }

    CardImage card{1ull << 30, 5};
    std::shared_ptr<WriteLog> log = std::make_shared<WriteLog>();
    std::unique_ptr<LooperHW> looper;
    QTemporaryDir history;
};

TEST_F(LoopCopy, ThePresetsTakeWhatReachedTheCard) {
    ASSERT_TRUE(copyLoop(*looper, 1, 1, 3, 2));
    EXPECT_TRUE(preset(3).loopRec[1]);
    EXPECT_EQ(preset(3).loopFrames(1), preset(1).loopFrames(0));
    EXPECT_EQ(preset(3).absMaxVal[1], 12345);
    EXPECT_TRUE(loopCopyReplaces(*looper, 3, 2));
    // The whole preset takes its multiplier with it; a fresh load finds what the model holds.
    ASSERT_NE(preset(4).multiplier, preset(1).multiplier);
    ASSERT_TRUE(copyPreset(*looper, 1, 4));
    EXPECT_EQ(preset(4).multiplier, preset(1).multiplier);
    EXPECT_EQ(preset(4).presetTitle, preset(1).presetTitle);
    auto fresh = loadLooper(card, std::make_shared<WriteLog>());
    EXPECT_EQ(fresh->Presets[4]->loopFrames(0), preset(1).loopFrames(0));
    EXPECT_EQ(fresh->Presets[4]->multiplier, preset(1).multiplier);
    EXPECT_EQ((*fresh->Presets[4]->slotData)["ThisAddress"].toInt(),
              static_cast<std::int64_t>(slotFirstSector(card, 4)));
}

// The second chunk of the words fails: with the history on, the card is put back from the
// step's snapshot; without, the target loop is left empty, never claiming the words that did
// not arrive.
TEST_F(LoopCopy, AWordWriteThatFailsPartWayLeavesNoLoopClaimingWhatIsNotThere) {
    for (const bool withHistory : {true, false}) {
        SCOPED_TRACE(withHistory ? "with the history" : "without the history");
        PopupRecorder popups;
        if (withHistory)
            keepHistory();
        else
            looper->edits().skipHistory();
        const std::string before = card.contentHash();
        log->failWritesAt = firstLayer(3, 1) + 2048;
        EXPECT_FALSE(copyLoop(*looper, 1, 1, 3, 1));
        log->failWritesAt.reset();
        EXPECT_EQ(popups.popups.size(), 1u);
        EXPECT_FALSE(preset(3).loopRec[0]);
        if (withHistory) {
            EXPECT_EQ(card.contentHash(), before);
        } else {
            const NamedItems header = cardSlotHeader(card, 3);
            EXPECT_EQ(header["Loop"][0]["BasePosition"].toInt(), 0);
        }
        EXPECT_FALSE(loadLooper(card, std::make_shared<WriteLog>())->Presets[3]->loopRec[0]);
    }
}

} // namespace
