// SPDX-License-Identifier: GPL-3.0-or-later
// Building the looper model from a card: one preset per slot under progress, and the blank
// canvas reconciled with exactly the writes loading is allowed to make.
#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "DiskIO/system/Progress.h"
#include "model/ModelMessages.h"
#include "model/ModelPopup.h"
#include "model/Preset.h"
#include "tests/model/ModelTestSupport.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint64_t CARD_BYTES = 2ull << 30;
constexpr std::uint32_t SLOT_VALID_BIT = 0x800;

struct RecordedProgress : Progress {
    void start(const std::string& title, const std::string& label, std::int64_t minimum,
               std::int64_t maximum, int steps) override {
        events.push_back("start " + title + " " + label + " " + std::to_string(minimum) + "-" +
                         std::to_string(maximum) + " in " + std::to_string(steps));
    }
    void setValue(std::int64_t value) override { values.push_back(value); }
    void finish() override { events.push_back("finish"); }
    std::vector<std::string> events;
    std::vector<std::int64_t> values;
};

void editSuperBlock(const CardImage& card, const std::function<void(NamedItems&)>& edit) {
    NamedItems sb = cardSuperBlock(card);
    edit(sb);
    putSuperBlock(card, sb);
}

// A saved blank canvas: SlotValid with the given rate interval and primary beat.
std::uint32_t savedCanvasWord(std::uint32_t rateInterval, std::uint32_t primaryBeat) {
    return SLOT_VALID_BIT | (rateInterval << 18) | (primaryBeat << 22);
}

TEST(LoadingTest, SixteenSlotsGiveSixteenPresetsUnderProgress) {
    CardImage card; // 16 presets
    nameAllSlots(card);
    auto log = std::make_shared<WriteLog>();
    RecordedProgress progress;
    auto looper = loadLooper(card, log, "Quorvale Looper", &progress);
    ASSERT_EQ(looper->Presets.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(looper->Presets[i]->presetNum, i);
        EXPECT_FALSE(looper->Presets[i]->presetInitialization);
        EXPECT_EQ(progress.values.at(i), i);
    }
    EXPECT_EQ(progress.values.size(), 17u);
    EXPECT_EQ(progress.values.back(), 16) << "the progress ends at its maximum";
    EXPECT_EQ(progress.events, (std::vector<std::string>{
                                   "start Loading... Initializing Presets 0-16 in 1", "finish"}));
    EXPECT_TRUE(log->sectors.empty());
}

// Loading writes only what the blank canvas and empty stored names call for, and tells which of
// those writes changed a block (a name written back empty, a canvas as it was, change none).
TEST(LoadingTest, WritesExactlyWhatTheCanvasAndTheNamesNeed) {
    struct Case {
        const char* name;
        std::uint32_t bootOptions;
        bool emptyName; // slot 3 without a stored name
        int superBlockWrites, slot0Writes, slot3Writes;
        bool superBlockChanged;
        std::vector<int> presetsChanged;
    };
    for (const Case& c : {
             Case{"unsaved canvas", 0, false, 0, 0, 0, false, {}},
             Case{"unsaved canvas, empty name", 0, true, 0, 0, 1, false, {}},
             Case{"saved canvas, interval 12", savedCanvasWord(12, 1), false, 1, 2, 0, false, {}},
             Case{"saved canvas, interval 5", savedCanvasWord(5, 1), false, 2, 3, 0, false, {0}},
             Case{"saved canvas, interval 5, empty name",
                  savedCanvasWord(5, 3),
                  true,
                  2,
                  3,
                  1,
                  false,
                  {0}},
         }) {
        SCOPED_TRACE(c.name);
        CardImage card(CARD_BYTES, 6);
        nameAllSlots(card);
        if (c.emptyName) {
            NamedItems h = cardSlotHeader(card, 3);
            h["SlotName"] = std::string(16, '\0');
            putSlotHeader(card, 3, h);
        }
        putBootOptions(card, c.bootOptions);
        auto log = std::make_shared<WriteLog>();
        auto looper = loadLooper(card, log);
        EXPECT_EQ(log->countAt(SECTOR_SUPERBLOCK_OFFSET), c.superBlockWrites);
        EXPECT_EQ(log->countAt(slotFirstSector(card, 0)), c.slot0Writes);
        EXPECT_EQ(log->countAt(slotFirstSector(card, 3)), c.slot3Writes);
        const std::size_t writes = log->sectors.size();
        EXPECT_EQ(static_cast<int>(writes), c.superBlockWrites + c.slot0Writes + c.slot3Writes);
        EXPECT_EQ(looper->loadingChanged().superBlock, c.superBlockChanged);
        EXPECT_EQ(looper->loadingChanged().presets, c.presetsChanged);
        // One flush after the last write, however many there were.
        EXPECT_EQ(log->flushes,
                  writes ? std::vector<std::size_t>{writes} : std::vector<std::size_t>{});
    }
}

// A card of presets without stored names: each gets its header written, in slot order, and
// all of them one flush; the setters after loading flush each write again.
TEST(LoadingTest, UntitledPresetsAreWrittenInOrderAndFlushedOnce) {
    CardImage card(CARD_BYTES, 8);
    auto log = std::make_shared<WriteLog>();
    auto looper = loadLooper(card, log);
    std::vector<std::uint64_t> expected;
    for (int slot = 1; slot < 8; ++slot)
        expected.push_back(PARTITION_START + slotFirstSector(card, slot));
    EXPECT_EQ(log->sectors, expected);
    EXPECT_EQ(log->flushes, std::vector<std::size_t>{7});
    for (int slot = 1; slot < 8; ++slot)
        EXPECT_EQ(cardSlotHeader(card, slot)["SlotName"].bytes(), std::string(16, '\0'));

    looper->Presets[2]->setMeasuresIn(3);
    EXPECT_EQ(log->flushes, (std::vector<std::size_t>{7, 8}));
}

// The flush at the end of loading fails: every write it covered is reported as the failed
// commit it would have been with a flush of its own.
TEST(LoadingTest, AFailedFlushAtTheEndOfLoadingReportsEveryWriteItCovered) {
    CardImage card(CARD_BYTES, 4);
    nameAllSlots(card);
    NamedItems h = cardSlotHeader(card, 3);
    h["SlotName"] = std::string(16, '\0');
    putSlotHeader(card, 3, h);
    putBootOptions(card, savedCanvasWord(5, 1)); // writes the superblock and slot 0
    auto log = std::make_shared<WriteLog>();
    log->failFlushes = true;
    PopupRecorder recorder;
    ModelPopup::endBurst();
    testing::internal::CaptureStderr();
    auto looper = loadLooper(card, log);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log->flushes.size(), 1u);
    for (const char* line : {"Superblock commit failed: Input/output error flushing the card\n",
                             "Commit of preset 0 failed: Input/output error flushing the card\n",
                             "Commit of preset 3 failed: Input/output error flushing the card\n"})
        EXPECT_NE(errors.find(line), std::string::npos) << line << " in " << errors;
    ASSERT_FALSE(recorder.popups.empty());
    EXPECT_EQ(recorder.popups[0].first, ModelMessages::PROBLEM_SAVING_SETTINGS);
    EXPECT_EQ(looper->Presets.size(), 4u);
}

// An unsaved canvas takes the preset defaults in memory; the next superblock commit of any
// kind stores them with bit 11 and keeps every other bit and the fade length.
TEST(LoadingTest, UnsavedCanvasReachesTheCardWithTheNextCommit) {
    CardImage card(CARD_BYTES, 4);
    nameAllSlots(card);
    const std::uint32_t others = 0x9F00001Fu; // bits outside the canvas, SlotValid clear
    editSuperBlock(card, [&](NamedItems& sb) {
        sb["BootOptions"] = others | (3u << 5) | (1u << 13) | (3u << 16);
        sb["FadeLength"] = 9;
        sb["AgingUIValue"] = 3;
    });
    auto log = std::make_shared<WriteLog>();
    auto looper = loadLooper(card, log);
    EXPECT_TRUE(log->sectors.empty());
    EXPECT_EQ(looper->SlotValid, 1);
    EXPECT_EQ(looper->FadeLength, 0);
    EXPECT_EQ(looper->Multiplier, 1);

    looper->setMidiChannel(3);
    const NamedItems sb = cardSuperBlock(card);
    EXPECT_EQ(sb["AgingUIValue"].toInt(), 10);
    EXPECT_EQ(sb["Multiplier"].toInt(), 1);
    EXPECT_EQ(sb["MidiBeatsPerMeasure"].toInt(), 4);
    EXPECT_EQ(sb["FadeLength"].toInt(), 9);
    const std::uint32_t canvas = (1u << 22) | (12u << 18) | (0u << 16) | (1u << 14) | (0u << 13) |
                                 (0u << 12) | (1u << 10) | (0u << 9) | (0u << 8) | (1u << 7) |
                                 (0u << 5) | SLOT_VALID_BIT;
    EXPECT_EQ(static_cast<std::uint32_t>(sb["BootOptions"].toInt()), others | canvas);
}

TEST(LoadingTest, SavedCanvasFillsPresetZero) {
    CardImage card(CARD_BYTES, 4);
    nameAllSlots(card);
    // Stop mode 2, arm 0, split, series, sync off, aging, click kill, var-exp 2, exp 1, rate 1.
    const std::uint32_t flags = (2u << 5) | (1u << 8) | (1u << 9) | (1u << 12) | (1u << 13) |
                                (2u << 14) | (1u << 16) | (1u << 29);
    editSuperBlock(card, [&](NamedItems& sb) {
        sb["BootOptions"] = flags | savedCanvasWord(12, 2);
        sb["MidiBeatsPerMeasure"] = 3;
        sb["Multiplier"] = 6;
        sb["AgingUIValue"] = 4;
        sb["FadeLength"] = 7;
    });
    const NamedItems slot0Before = cardSlotHeader(card, 0);
    auto log = std::make_shared<WriteLog>();
    auto looper = loadLooper(card, log);
    const Preset& canvas = *looper->Presets[0];

    EXPECT_EQ(canvas.multiplier, 4);
    EXPECT_EQ(looper->Multiplier, 6);
    EXPECT_EQ(canvas.BeatsIn, 3);
    EXPECT_EQ(canvas.PrimaryBeat, 2);
    EXPECT_EQ(canvas.agingUIValue, 4);
    EXPECT_EQ(canvas.FadeLength, 7);
    EXPECT_EQ(canvas.stopMode, 2);
    EXPECT_EQ(canvas.armMode, 0);
    EXPECT_TRUE(canvas.split && canvas.series && canvas.agingActive && canvas.ClickKill);
    EXPECT_FALSE(canvas.syncEnabled);
    EXPECT_EQ(canvas.VarExpMap, 2);
    EXPECT_EQ(canvas.ExpMap, 1);
    EXPECT_EQ(canvas.RateMap, 1);
    EXPECT_EQ(looper->StopMode, 2);
    EXPECT_EQ(looper->RateMap, 1);

    // One measure of 3/8 in slot 0; the copied flags stay off the card's slot 0.
    const NamedItems slot0 = cardSlotHeader(card, 0);
    EXPECT_EQ(slot0["MidiTicksPerLoop"].toInt(), 36);
    EXPECT_EQ(slot0["Flags"].bits().get("MidiPrimaryBeat"), 2);
    for (const char* f : {"StopMode", "ArmMode", "SplitMode", "SeriesMode", "SyncEnabled",
                          "AgingActive", "ClickKill", "VarExpMap", "ExpMap", "BaseSampleRate"})
        EXPECT_EQ(slot0["Flags"].bits().get(f), slot0Before["Flags"].bits().get(f)) << f;
    EXPECT_EQ(slot0["MidiBeatsPerMeasure"].toInt(), slot0Before["MidiBeatsPerMeasure"].toInt());
    EXPECT_EQ(cardSuperBlock(card)["BootOptions"].toInt(), flags | savedCanvasWord(12, 2));
}

TEST(LoadingTest, CardWithoutSlotsLoadsWithoutPresetsOrWrites) {
    CardImage card(CARD_BYTES, 2);
    card.writeSectors(SECTOR_SLOT_INFO_OFFSET,
                      DiskSectorLayout::convertSlotsInfoToData(
                          DiskSectorLayout::makeValidSlotsInfoBlock(100, 0)));
    putBootOptions(card, savedCanvasWord(7, 3) | (2u << 5));
    auto log = std::make_shared<WriteLog>();
    RecordedProgress progress;
    auto looper = loadLooper(card, log, "Quorvale Looper", &progress);
    EXPECT_TRUE(looper->Presets.empty());
    EXPECT_TRUE(log->sectors.empty());
    EXPECT_EQ(looper->RateInterval, 7);
    EXPECT_EQ(looper->StopMode, 2);
    EXPECT_EQ(progress.events.front(), "start Loading... Initializing Presets 0-0 in 1");
    EXPECT_TRUE(looper->getPresetTitles().empty());
}

TEST(LoadingTest, ReadErrorsEndLoadingAndCloseTheProgress) {
    CardImage card(CARD_BYTES, 3);
    auto log = std::make_shared<WriteLog>();
    auto disk = std::make_unique<LooperDisk>(std::make_unique<CountingDisk>(card.openDisk(), log));
    ASSERT_TRUE(disk->isFormatted());
    // The slot table lists a third slot beyond the end of the card.
    NamedItems table =
        DiskSectorLayout::parseSlotsInfoBlock(card.readSectors(SECTOR_SLOT_INFO_OFFSET, 1));
    table["Slots"].list()[2]["FirstSector"] = 1ll << 30;
    card.writeSectors(SECTOR_SLOT_INFO_OFFSET, DiskSectorLayout::convertSlotsInfoToData(table));
    RecordedProgress progress;
    EXPECT_ANY_THROW(LooperHW("Quorvale Looper", std::move(disk), &progress));
    EXPECT_EQ(progress.events.back(), "finish");
    EXPECT_EQ(progress.values, (std::vector<std::int64_t>{0, 1, 2}));
}

} // namespace
