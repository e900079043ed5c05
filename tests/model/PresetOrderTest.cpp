// SPDX-License-Identifier: GPL-3.0-or-later
// The model's presets follow their slots to their new numbers; a card whose order another
// program changed, and a table write that fails, leave the card and the model agreeing.
#include "model/PresetOrder.h"

#include "DiskIO/format/DiskSectorLayout.h"
#include "history/LoopJournal.h"
#include "model/Preset.h"
#include "tests/model/ModelTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <tuple>

namespace {

// Moves and swaps presets on a five-slot card and checks that the model, the card and a freshly
// loaded model agree on the order. The fixture gives the slots distinct names, so a list of titles
// shows the order, and titles() also checks that each preset's number equals its place. Unusable
// numbers throw before a write happens, whereas a stale order or a failed table write returns
// false with a popup.
std::vector<std::string> titles(const LooperHW& looper) {
    std::vector<std::string> out;
    for (std::size_t n = 0; n < looper.Presets.size(); ++n) {
        EXPECT_EQ(looper.Presets[n]->presetNum, static_cast<int>(n));
        out.push_back(looper.Presets[n]->presetTitle);
    }
    return out;
}

class PresetOrder : public ::testing::Test {
  protected:
    void SetUp() override {
        nameAllSlots(card);
        looper = loadLooper(card, log);
        // Loading goes through the same log, so it is emptied here; the last test relies on this
        // when it expects no writes at all.
        log->clear();
    }
    CardImage card{1ull << 30, 5};
    std::shared_ptr<WriteLog> log = std::make_shared<WriteLog>();
    std::unique_ptr<LooperHW> looper;
};

TEST_F(PresetOrder, ThePresetsFollowTheirSlotsAsAFreshLoadFindsThem) {
    const std::vector<std::string> before = titles(*looper);
    ASSERT_TRUE(movePreset(*looper, 4, 1));
    ASSERT_TRUE(swapPresets(*looper, 2, 3));
    // Starting from 0 1 2 3 4, moving 4 to place 1 gives 0 4 1 2 3, and swapping places 2 and 3
    // then gives 0 4 2 1 3.
    const std::vector<std::string> expected{before[0], before[4], before[2], before[1], before[3]};
    EXPECT_EQ(titles(*looper), expected);
    // Each preset's header in memory must carry the same address as the header found at its new
    // place, or a later commit would go to the wrong slot.
    for (std::size_t n = 1; n < expected.size(); ++n)
        EXPECT_EQ(DiskSectorLayout::parseSlotHeaderBlock(card.readSectors(
                      slotFirstSector(card, static_cast<int>(n)), 1))["ThisAddress"]
                      .toInt(),
                  (*looper->Presets[n]->slotData)["ThisAddress"].toInt());
    auto fresh = loadLooper(card, std::make_shared<WriteLog>());
    EXPECT_EQ(titles(*fresh), expected);
    // Each preset still writes its own slot: a title set now lands in the moved slot.
    looper->Presets[1]->setPresetTitle("Moved");
    EXPECT_EQ(loadLooper(card, std::make_shared<WriteLog>())->Presets[1]->presetTitle, "Moved");
}

TEST_F(PresetOrder, AnOrderChangedByAnotherProgramIsRefused) {
    PopupRecorder popups;
    auto other = loadLooper(card, std::make_shared<WriteLog>());
    // The second model rewrites the order on the card while the first still holds the old one.
    ASSERT_TRUE(swapPresets(*other, 1, 2));
    const Bytes table = card.readSectors(128, 1);
    const std::vector<std::string> before = titles(*looper);
    EXPECT_FALSE(movePreset(*looper, 3, 1));
    EXPECT_EQ(card.readSectors(128, 1), table);
    EXPECT_EQ(titles(*looper), before);
    ASSERT_EQ(popups.popups.size(), 1u);
    EXPECT_NE(popups.popups[0].second.find("Another program changed the order"), std::string::npos);
}

TEST_F(PresetOrder, AFailedWriteLeavesTheOrderAsTheCardHoldsIt) {
    PopupRecorder popups;
    const std::vector<std::string> before = titles(*looper);
    const Bytes table = card.readSectors(128, 1);
    // Sector 128, relative to the partition, is where these tests read the slot table; writes that
    // start elsewhere still succeed.
    log->failWritesAt = 128;
    EXPECT_FALSE(swapPresets(*looper, 1, 4));
    EXPECT_EQ(card.readSectors(128, 1), table);
    EXPECT_EQ(titles(*looper), before);
    EXPECT_EQ(popups.popups.size(), 1u);
}

// The overviews are keyed by preset number: after a reorder none is vouched for as before.
TEST_F(PresetOrder, NoLoopKeepsItsOverviewTokenAcrossAReorder) {
    const std::string folder =
        (std::filesystem::path(card.path()).parent_path() / "loops").string();
    looper->edits().followLoops(folder);
    DiskObject& disk = looper->looperData->OurDisk();
    const auto before = LoopJournal::loopToken(folder, disk, 1, 1);
    // Without a token to begin with, the inequality below would prove nothing. After the swap a
    // different token and no token both pass.
    ASSERT_TRUE(before.has_value());
    ASSERT_TRUE(swapPresets(*looper, 1, 2));
    EXPECT_NE(LoopJournal::loopToken(folder, disk, 1, 1), before);
}

TEST_F(PresetOrder, RefusalsAreSaidBeforeAnythingIsDone) {
    // The card has presets 0 to 4, so 5 is the first number out of range.
    for (const auto& [a, b, why] :
         {std::tuple{0, 2, "The blank canvas (preset 0) keeps its place"},
          std::tuple{1, 5, "There is no preset 5 on this card: presets run from 1 to 4"},
          std::tuple{2, 2, "Preset 2 is already in that place"}}) {
        EXPECT_EQ(reorderRefusal(*looper, a, b), why);
        EXPECT_THROW(swapPresets(*looper, a, b), std::invalid_argument);
    }
    EXPECT_EQ(log->sectors.size(), 0u);
}

} // namespace
