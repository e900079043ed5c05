// SPDX-License-Identifier: GPL-3.0-or-later
// Every write to a card is made inside a transaction that holds the card's lock: loading, the
// model's setters, title, erase, a load of audio, restore (whole and of one preset), undo and
// redo, each driven as the editor and the tool drive it, on a disk that notes every write made
// while the lock is not held.
#include "DiskIO/system/Diagnostics.h"
#include "audio/AudioImport.h"
#include "audio/PresetAudio.h"
#include "backup/CardBackup.h"
#include "history/CardEdit.h"
#include "history/RestoreChange.h"
#include "model/LooperHW.h"
#include "model/ModelPopup.h"
#include "model/Preset.h"
#include "tests/DiskIO/ToldMessages.h"
#include "tests/DiskIO/WrappedDisk.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/backup/RecordedCard.h"

#include <gtest/gtest.h>
#include <sndfile.h>

namespace {

// What a LockWatchingDisk saw: every write, and the first sectors of those made without the
// card's lock.
struct LockLog {
    int writes = 0;
    std::vector<std::uint64_t> unlocked;
};

// Passes every call on to the image and notes whether the card's lock is held at each write.
class LockWatchingDisk : public WrappedDisk {
  public:
    LockWatchingDisk(std::unique_ptr<DiskObject> inner, LockLog& log)
        : WrappedDisk(std::move(inner)), log_(log) {}

    bool tryLockMedium() override {
        const bool taken = WrappedDisk::tryLockMedium();
        held_ = held_ || taken;
        return taken;
    }
    void unlockMedium() override {
        held_ = false;
        WrappedDisk::unlockMedium();
    }
    using DiskObject::writeData;
    void writeData(std::uint64_t first, ByteView data) override {
        ++log_.writes;
        if (!held_)
            log_.unlocked.push_back(first);
        WrappedDisk::writeData(first, data);
    }
    std::string kind() const override { return "LockWatchingDisk"; }

  private:
    LockLog& log_;
    bool held_ = false;
};

class EveryWrite : public ::testing::Test {
  protected:
    void SetUp() override {
        Diagnostics::setStream(nullptr);
        ModelPopup::setMessages(&told_);
        auto disk =
            std::make_unique<LooperDisk>(std::make_unique<LockWatchingDisk>(card.openDisk(), log));
        ASSERT_TRUE(disk->isFormatted());
        looper = std::make_unique<LooperHW>("Quorvale Looper", std::move(disk));
        HistoryOptions options;
        options.root = (tmp / "history").string();
        looper->edits().keepHistory(options);
        environment.soxPath = "sox";
        environment.tmpdir = tmp.path().string();
    }
    void TearDown() override { ModelPopup::setMessages(nullptr); }
    Preset& preset(int n) { return *looper->Presets.at(static_cast<std::size_t>(n)); }
    LooperDisk& disk() { return *looper->looperData; }

    // Runs one action and checks that it wrote, and wrote nothing without the lock.
    void expectLocked(const std::string& what, const std::function<void()>& action) {
        SCOPED_TRACE(what);
        const int before = log.writes;
        action();
        EXPECT_GT(log.writes, before) << what << " wrote nothing: the check proves nothing";
        EXPECT_EQ(log.unlocked, std::vector<std::uint64_t>{}) << what;
        EXPECT_FALSE(looper->edits().locked()) << what << " kept the lock";
        log.unlocked.clear();
    }
    void restore(const std::string& file, std::optional<int> slot) {
        const CheckedBackup backup = checkBackup(file, quiet, disk().OurDisk().getSize());
        CardEdit edit(looper->edits(), restoreChange(backup.manifest, slot, file));
        edit.beforeWrite();
        restoreBackup(disk(), backup, RestoreScope{slot}, quiet);
    }

    RecordedCard card;
    TempDir tmp;
    LockLog log;
    std::unique_ptr<LooperHW> looper;
    ImportEnvironment environment;
    Progress quiet;
    std::vector<std::pair<std::string, std::string>> popups;
    ToldMessages told_{[this](const std::string& title, const std::string& text) {
        popups.emplace_back(title, text);
    }};
};

} // namespace

TEST_F(EveryWrite, IsMadeUnderTheCardsLock) {
    // Loading names the unnamed preset 2 on the card: that write too.
    EXPECT_GT(log.writes, 0);
    EXPECT_EQ(log.unlocked, std::vector<std::uint64_t>{});
    const std::string backup = (tmp / "before.tar.zst").string();
    writeBackup(disk(), backup, "test", quiet);

    expectLocked("a preset's setter", [&] { preset(1).setMeasuresIn(7); });
    expectLocked("a preset's setter of two commits", [&] { preset(3).setBeatsIn(6); });
    expectLocked("a global setter", [&] { looper->setMidiChannel(5); });
    expectLocked("a blank canvas setter", [&] { preset(0).setStopMode(1); });
    expectLocked("title", [&] { preset(2).setPresetTitle("Three"); });
    expectLocked("erase", [&] { preset(1).eraseAudio(); });
    expectLocked("a load of audio", [&] {
        writeTestWav(tmp / "take.wav", noise(2 * 2000, 8000000, 5), 2, 44100, SF_FORMAT_PCM_24);
        PresetAudio audio(preset(4));
        RecordingReporter reporter;
        CardEdit edit = preset(4).loadEdit(1, "Load take.wav into loop 1");
        ASSERT_EQ(loadAudioToSlot(audio, 1, (tmp / "take.wav").string(), false, 1.0, environment,
                                  reporter),
                  TransferOutcome::Done);
    });
    expectLocked("restore of one preset", [&] { restore(backup, 2); });
    expectLocked("restore of the whole card", [&] { restore(backup, std::nullopt); });
    expectLocked("undo", [&] {
        looper->edits().undo(looper->edits().history()->checkUndo(), LossAllowed::Any, quiet);
    });
    expectLocked("redo", [&] {
        looper->edits().redo(looper->edits().history()->checkRedo(), LossAllowed::Any, quiet);
    });
    EXPECT_GE(looper->edits().history()->steps().size(), 9u);
    EXPECT_EQ(popups, (std::vector<std::pair<std::string, std::string>>{}));

    // The watch itself: a write past the transactions is seen.
    disk().writeSlotHeader(1, disk().getSlotHeader(1));
    EXPECT_FALSE(log.unlocked.empty());
}
