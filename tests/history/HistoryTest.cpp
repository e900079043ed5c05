// SPDX-License-Identifier: GPL-3.0-or-later
// A card's history through the library, with the looper model making the changes as the editor
// makes them.
#include "history/History.h"

#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/system/Diagnostics.h"
#include "backup/CardBackup.h"
#include "history/HistoryFolder.h"
#include "model/Preset.h"
#include "tests/DiskIO/WrappedDisk.h"
#include "tests/backup/RecordedCard.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TestFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class History : public ::testing::Test {
  protected:
    void SetUp() override {
        Diagnostics::setStream(nullptr);
        root = testFolder("cuebench-history-test");
        fs::remove_all(root);
        looper = loadLooper(card, std::make_shared<WriteLog>());
    }
    void TearDown() override {
        history.reset();
        looper.reset();
        fs::remove_all(root);
    }
    CardHistory& open(int coalesceSeconds = 3) {
        HistoryOptions options;
        options.root = root.string();
        options.coalesceSeconds = coalesceSeconds;
        history = std::make_unique<CardHistory>(*looper->looperData, options);
        return *history;
    }
    Preset& preset(int n) { return *looper->Presets.at(static_cast<std::size_t>(n)); }
    static Change change(int preset, const std::string& what) {
        Change c;
        c.preset = preset;
        c.what = what;
        return c;
    }
    // One keystroke in the measures box of a preset, as the editor types it.
    void typeMeasures(CardHistory& h, int n, std::int64_t value) {
        Change c;
        c.preset = n;
        c.setting = "Measures of " + preset(n).presetTitle;
        c.from = std::to_string(preset(n).MeasuresIn);
        c.to = std::to_string(value);
        c.continues = true;
        PendingStep step = h.begin(c);
        preset(n).setMeasuresIn(value);
        step.finish();
    }

    RecordedCard card;
    fs::path root;
    std::unique_ptr<LooperHW> looper;
    std::unique_ptr<CardHistory> history;
    Progress quiet;
};

TEST_F(History, EraseIsUndoneAndRedoneByteForByte) {
    CardHistory& h = open();
    const std::string before = card.contentHash();
    PendingStep step = h.begin(change(1, "Erase Audio"));
    preset(1).eraseAudio();
    step.finish();
    const std::string after = card.contentHash();
    ASSERT_NE(after, before);
    ASSERT_EQ(h.steps().size(), 1u);
    // The header alone: a snapshot of a few hundred bytes beside a small record.
    EXPECT_LT(h.steps()[0].bytes, 4096u);

    EXPECT_TRUE(h.checkUndo().wouldBeLost.empty());
    h.undo(h.checkUndo(), LossAllowed::None, quiet);
    EXPECT_EQ(card.contentHash(), before);
    EXPECT_TRUE(h.steps()[0].undone);
    EXPECT_TRUE(h.checkRedo().wouldBeLost.empty());
    h.redo(h.checkRedo(), LossAllowed::None, quiet);
    EXPECT_EQ(card.contentHash(), after);
    EXPECT_THROW(h.redo(h.checkRedo(), LossAllowed::None, quiet), HistoryError);
}

// A link planted where undo keeps its redo snapshot, pointing at the card: the snapshot
// replaces the link, never the card.
TEST_F(History, ALinkAtASnapshotsNameIsReplacedNotFollowed) {
    CardHistory& h = open();
    const std::string before = card.contentHash();
    PendingStep step = h.begin(change(1, "Erase Audio"));
    preset(1).eraseAudio();
    step.finish();
    const fs::path planted = fs::path(h.folder()) / "000001-after.tar.zst";
    fs::create_symlink(card.path(), planted);
    h.undo(h.checkUndo(), LossAllowed::None, quiet);
    EXPECT_EQ(card.contentHash(), before);
    EXPECT_FALSE(fs::is_symlink(planted));
    h.redo(h.checkRedo(), LossAllowed::None, quiet);
    h.undo(h.checkUndo(), LossAllowed::None, quiet);
    EXPECT_EQ(card.contentHash(), before);
}

TEST_F(History, TypedMeasuresFormOneStepUntilTheBoxOrTheTimeChanges) {
    CardHistory& h = open();
    const std::string before = card.contentHash();
    const std::string from = std::to_string(preset(1).MeasuresIn);
    for (std::int64_t value : {1, 12})
        typeMeasures(h, 1, value);
    ASSERT_EQ(h.steps().size(), 1u);
    EXPECT_EQ(h.steps()[0].what,
              "Measures of " + preset(1).presetTitle + ": " + from + " \u2192 12");

    // Another preset's box, then a keystroke too late to join: each a step of its own.
    typeMeasures(h, 4, 7);
    typeMeasures(open(-1), 4, 8);
    EXPECT_EQ(history->steps().size(), 3u);

    for (int i = 0; i < 3; ++i)
        history->undo(history->checkUndo(), LossAllowed::None, quiet);
    EXPECT_EQ(card.contentHash(), before);
}

TEST_F(History, UndoSaysWhatWouldBeLostAndWritesNothingUnlessTold) {
    CardHistory& h = open();
    PendingStep step = h.begin(change(1, "Erase Audio"));
    preset(1).eraseAudio();
    step.finish();
    preset(1).setPresetTitle("Changed"); // no step: as on the pedal, or with the history off
    const std::string changed = card.contentHash();

    const UndoCheck check = h.checkUndo();
    ASSERT_EQ(check.wouldBeLost, std::vector<std::string>{"the settings of preset 1"});
    EXPECT_THROW(h.undo(h.checkUndo(), LossAllowed::None, quiet), HistoryError);
    EXPECT_EQ(card.contentHash(), changed);
    EXPECT_FALSE(h.steps()[0].undone);
    h.undo(check, LossAllowed::AsChecked, quiet);
    EXPECT_NE(card.contentHash(), changed);
}

// The user is asked before the card's lock is taken; what another program does meanwhile is not
// what the user agreed to. The undo takes the step that was checked, and refuses when the step
// or what it would replace changed, writing nothing.
TEST_F(History, AnUndoAgreedToUndoesTheStepCheckedAndNothingElse) {
    CardHistory& h = open();
    for (const char* title : {"First", "Second"}) {
        PendingStep step = h.begin(change(1, title));
        preset(1).setPresetTitle(title);
        step.finish();
    }
    const UndoCheck newest = h.checkUndo();
    ASSERT_EQ(newest.step.id, 2);
    preset(1).setPresetTitle("Changed"); // meanwhile, without a step
    const std::string changed = card.contentHash();
    EXPECT_THROW(h.undo(newest, LossAllowed::AsChecked, quiet), HistoryError);
    EXPECT_EQ(card.contentHash(), changed);

    const UndoCheck asked = h.checkUndo();
    ASSERT_FALSE(asked.wouldBeLost.empty());
    {
        PendingStep later = h.begin(change(2, "Other"));
        preset(2).setPresetTitle("Other"); // meanwhile, another program's step
        later.finish();
    }
    const std::string withLater = card.contentHash();
    const StepInfo undone = h.undo(asked, LossAllowed::AsChecked, quiet);
    EXPECT_EQ(undone.id, 2) << "the step asked about, not the newest";
    EXPECT_NE(card.contentHash(), withLater);
    EXPECT_EQ(h.checkUndo().step.id, 3) << "the other program's step stays";

    const UndoCheck redo = h.checkRedo();
    {
        PendingStep later = h.begin(change(2, "Again"));
        preset(2).setPresetTitle("Again"); // a new step drops what was undone
        later.finish();
    }
    EXPECT_THROW(h.redo(redo, LossAllowed::Any, quiet), HistoryError);
}

// The card seen through a reader that another card can be put into: nothing of the medium
// tells the cards apart, only what the card itself carries.
class ThroughAReader : public WrappedDisk {
  public:
    using WrappedDisk::WrappedDisk;
    std::string kind() const override { return "ThroughAReader"; }
    std::string mediumPath() const override { return {}; }
};

std::unique_ptr<LooperDisk> throughAReader(const CardImage& card) {
    auto disk = std::make_unique<LooperDisk>(std::make_unique<ThroughAReader>(card.openDisk()));
    if (!disk->isFormatted())
        throw std::runtime_error("the test card does not validate");
    return disk;
}

// A partition table's disk signature in the card's first sector, as a formatted card has.
void signCard(const CardImage& card, std::uint32_t signature) {
    std::fstream image(card.path(), std::ios::in | std::ios::out | std::ios::binary);
    std::uint8_t sector[512] = {};
    for (int i = 0; i < 4; ++i)
        sector[440 + i] = static_cast<std::uint8_t>(signature >> (8 * i));
    sector[510] = 0x55;
    sector[511] = 0xAA;
    image.write(reinterpret_cast<const char*>(sector), sizeof sector);
}

// Two cards of one layout never share a history when anything tells them apart: the image
// file each is, or a disk signature each carries. Cards that carry nothing, seen through a
// reader, are told apart by what they hold: a step goes only onto exactly what it left.
TEST_F(History, EachCardHasAHistoryOfItsOwn) {
    HistoryOptions options;
    options.root = root.string();
    RecordedCard other;
    {
        CardHistory h(*looper->looperData, options);
        PendingStep step = h.begin(change(1, "Erase Audio"));
        preset(1).eraseAudio();
        step.finish();
        ASSERT_TRUE(h.cardCertain());
        auto disk = other.openLooper();
        CardHistory second(*disk, options);
        EXPECT_NE(second.cardId(), h.cardId());
        EXPECT_TRUE(second.steps().empty());
        EXPECT_THROW(second.checkUndo(), HistoryError);
    }
    looper.reset();

    // Through a reader, nothing but the layout is known: one history, and the other card's
    // undo is refused whatever it is allowed, saying why.
    auto mine = throughAReader(card);
    CardHistory first(*mine, options);
    EXPECT_FALSE(first.cardCertain());
    {
        Change erase = change(2, "Erase Audio");
        PendingStep step = first.begin(erase);
        auto model = loadLooper(card, std::make_shared<WriteLog>());
        model->Presets[2]->eraseAudio();
        step.finish();
    }
    auto theirs = throughAReader(other);
    CardHistory second(*theirs, options);
    EXPECT_EQ(second.cardId(), first.cardId());
    const std::string untouched = other.contentHash();
    try {
        second.checkUndo();
        FAIL() << "the other card's step was offered";
    } catch (const HistoryError& e) {
        EXPECT_NE(std::string(e.what()).find("carries nothing that tells it from another card"),
                  std::string::npos)
            << e.what();
    }
    UndoCheck forced{first.steps().front(), {}};
    EXPECT_THROW(second.undo(forced, LossAllowed::Any, quiet), HistoryError);
    EXPECT_EQ(other.contentHash(), untouched);
    // Onto exactly what it left, the card's own step goes back.
    const std::string erased = card.contentHash();
    first.undo(first.checkUndo(), LossAllowed::None, quiet);
    EXPECT_NE(card.contentHash(), erased);

    // A disk signature tells the cards apart, through a reader too.
    signCard(card, 0x1234abcd);
    signCard(other, 0x5678ef01);
    auto signedMine = throughAReader(card);
    auto signedTheirs = throughAReader(other);
    const CardIdentity a = identifyCard(*signedMine);
    const CardIdentity b = identifyCard(*signedTheirs);
    EXPECT_TRUE(a.certain);
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a.described.find("disk signature cdab3412"), std::string::npos) << a.described;
}

TEST_F(History, RetentionDropsTheOldestAndKeepsTheNewestRestorable) {
    CardHistory& h = open();
    std::vector<std::string> hashes;
    for (const char* title : {"One", "Two", "Three", "Four"}) {
        hashes.push_back(card.contentHash());
        PendingStep step = h.begin(change(2, title));
        preset(2).setPresetTitle(title);
        step.finish();
    }
    const std::uint64_t newest = h.steps()[0].bytes;
    h.setLimit(2 * newest + newest / 2);
    const std::vector<StepInfo> kept = h.steps();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].id, 4);
    EXPECT_EQ(kept[1].id, 3);
    EXPECT_LE(h.bytesUsed(), h.limit());
    h.undo(h.checkUndo(), LossAllowed::None, quiet);
    h.undo(h.checkUndo(), LossAllowed::None, quiet);
    EXPECT_EQ(card.contentHash(), hashes[2]);
    EXPECT_THROW(h.undo(h.checkUndo(1), LossAllowed::None, quiet), HistoryError);
}

TEST_F(History, AChangeThatWroteNothingLeavesNoStepAndCancelDropsTheSnapshot) {
    CardHistory& h = open();
    PendingStep same = h.begin(change(1, "Title"));
    preset(1).setPresetTitle(preset(1).presetTitle);
    same.finish();
    PendingStep refused = h.begin(change(1, "Load"));
    refused.cancel();
    EXPECT_TRUE(h.steps().empty());
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(h.folder()))
        files += entry.path().filename() != "lock" && entry.path().filename() != "ids.json";
    EXPECT_EQ(files, 0u);
    // Both ids were given out (another program may have listed those steps): the next is new.
    PendingStep erase = h.begin(change(1, "Erase Audio"));
    preset(1).eraseAudio();
    erase.finish();
    ASSERT_EQ(h.steps().size(), 1u);
    EXPECT_EQ(h.steps().front().id, 3);
}

TEST_F(History, ASnapshotThatCannotBeKeptSaysWhere) {
    fs::create_directories(root);
    // The card's identity names its folder under root, so a plain file of that name blocks the
    // folder. Opening the history still works, and the error comes from begin.
    std::ofstream(root / cardIdentity(*looper->looperData)) << "a file where the folder goes";
    CardHistory& h = open();
    try {
        h.begin(change(1, "Erase Audio"));
        FAIL() << "a snapshot was kept";
    } catch (const HistoryError& e) {
        EXPECT_NE(std::string(e.what()).find(h.folder()), std::string::npos) << e.what();
    }
}

} // namespace
