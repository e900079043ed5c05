// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backup/BackupContent.h"
#include "history/History.h"
#include "history/LockWait.h"
#include "history/LoopJournal.h"
#include "history/WrittenWords.h"

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

class LooperDisk;
class Progress;

// Every change to a card is one transaction: it holds the lock on the card itself (the medium,
// whatever name it was opened by) from the read of the blocks it changes to its last write, so
// that another program's change is never lost between a read and a write; before its first
// write it keeps a snapshot in the card's history; at its end it records the step. The looper
// model opens one beneath every commit; a load, an erase, a restore, an undo and a redo run in
// one too. The medium's lock is always taken before the history folder's.

// A change given up while it waited for another program's lock.
inline constexpr const char* GAVE_UP_WAITING =
    "Another program is changing this card; nothing was written. Try again when it is done.";

// A change that was not made: nothing of it was written. The model's commit turns it into a
// commit that did not happen; a program asks CardEditor::takeRefusal() why.
class EditRefused : public std::runtime_error {
  public:
    enum class Why { GaveUpWaiting, NoSnapshot };
    EditRefused(Why why, const std::string& text) : std::runtime_error(text), why(why) {}
    Why why;
};

// How one program waits and decides: it waits for the card's lock and the history's as its
// WaitHooks say (a wait given up before a write gives the change up, with nothing written).
// The defaults make no change without a snapshot.
class EditHooks : public WaitHooks {
  public:
    // No snapshot could be kept (why): true makes this change and every later one without.
    virtual bool goOnWithoutSnapshot(const std::string& /*why*/) { return false; }
    // A change was made but its step could not be recorded (why).
    virtual void stepNotRecorded(const std::string& /*why*/) {}
    // The progress of a large snapshot (a load's audio, a whole card); none when null.
    virtual Progress* snapshotProgress() { return nullptr; }
    // A transaction ended (the card unlocked): what undo and redo would take may have changed.
    virtual void changeEnded() {}
};

// The transactions of one card, as one program makes them. The history is off until a program
// turns it on with its own name for the snapshots' tool; --no-history and "Go On Without
// Undo" turn it off again, and the transactions go on the same way without their snapshot.
class CardEditor {
  public:
    explicit CardEditor(LooperDisk& card, EditHooks* hooks = nullptr);
    ~CardEditor();
    CardEditor(const CardEditor&) = delete;
    CardEditor& operator=(const CardEditor&) = delete;

    LooperDisk& card() { return card_; }
    void setHooks(EditHooks* hooks);
    EditHooks& hooks() { return *hooks_; }

    // Keeps a snapshot before every change from now on, in the history these options name.
    void keepHistory(HistoryOptions options);
    // Changes without snapshots from now on.
    void skipHistory();
    bool keepsHistory() const { return historyOptions_.has_value(); }
    // The card's history, opened on first use (HistoryError, BackupError or LooperException when
    // it cannot be); null while the history is off.
    CardHistory* history();

    // Undoes or redoes a step of the history under the card's lock (see CardHistory). The
    // history must be on. EditRefused when the wait for the lock was given up.
    StepInfo undo(const UndoCheck& checked, LossAllowed allowed, Progress& progress);
    StepInfo redo(const UndoCheck& checked, LossAllowed allowed, Progress& progress);

    // Why the last change that was not made was refused, once; nothing when none was.
    std::optional<EditRefused> takeRefusal();
    // Kept by the model's commit when it turns a refusal into a commit that did not happen.
    void refused(const EditRefused& refusal) { refusal_ = refusal; }
    bool hasRefusal() const { return refusal_.has_value(); }

    // True while a transaction holds the card's lock.
    bool locked() const { return locked_; }

    // Bytes a load of the open transaction hands to the card for `loop` of `preset`, from byte
    // `offset` of its base layer: its step takes the layer's new state from them.
    void wordsWritten(int preset, int loop, std::uint64_t offset, ByteView bytes);
    // Pieces the open transaction read back from the card after its writes, with the hashes of
    // what the card holds (a restore's comparison): its step takes its state after from them
    // instead of reading them a second time. Under the card's lock, so nothing changed since.
    void readBack(std::vector<Member> pieces);

    // Marks, from now on, the loops each transaction writes in the loop journals in `folder`
    // (LoopJournal), where the overviews find them; an empty folder marks nothing.
    void followLoops(std::string folder) { loopFolder_ = std::move(folder); }
    const std::string& loopFolder() const { return loopFolder_; }
    // The folder every editor made from now on marks in: a program sets it once before it opens
    // a card, so that loading's own writes are marked too. None at first.
    static void followLoopsByDefault(std::string folder);

    // A write of the open transaction failed part way (no space, an I/O error): puts back what
    // it overwrote from the transaction's own snapshot, writing only what differs, and reads it
    // back; the transaction then records no step. False when it keeps no snapshot (the history
    // off): the caller must then make the card describe only what was written. Throws when the
    // card could not be put back (a card that went away): the snapshot stays in the history.
    bool rollBack(Progress& progress);
    // Puts back, under the card's lock, what a change that failed on a card that went away
    // left to be put back (CardHistory::putBackPending). The history must be on.
    StepInfo finishPuttingBack(int id, Progress& progress);

  private:
    friend class CardEdit;
    void lockMedium();
    void unlockMedium();

    // Every wait of the transactions, for the card's lock and the history's: through the
    // program's hooks, and marked, so that a change asked for while the program waits (the
    // editor goes on handling events) is refused rather than written under a lock not held.
    class Waits : public WaitHooks {
      public:
        explicit Waits(CardEditor& editor) : editor_(editor) {}
        bool keepWaiting(std::chrono::milliseconds waited) override;
        void doneWaiting() override;

      private:
        CardEditor& editor_;
    };

    LooperDisk& card_;
    EditHooks* hooks_;
    Waits waits_{*this};
    std::optional<HistoryOptions> historyOptions_;
    std::unique_ptr<CardHistory> history_;
    std::optional<EditRefused> refusal_;
    std::string loopFolder_ = defaultLoopFolder();
    LoopJournal::Writes loopWrites_;
    static std::string& defaultLoopFolder();

    // The open transaction: its scopes, the change its outermost scope named, its step.
    int depth_ = 0;
    bool locked_ = false;
    bool began_ = false;
    bool record_ = true;
    bool waiting_ = false;
    bool allLoops_ = false; // an undo or a redo, which may write any loop's words
    Change change_;
    PendingStep step_;
    std::unique_ptr<WrittenWords> written_;
    std::vector<Member> readBack_;
};

// One scope of a transaction. The outermost scope names the change; scopes opened inside it (a
// setter that commits twice, a blank-canvas setting's superblock mirror and slot-0 header)
// join it and make one step. Nothing is locked or kept until the first write asks for it.
class CardEdit {
  public:
    enum class Record { Step, NoStep };
    // `change` names the step the history lists; only the outermost scope's counts. NoStep makes
    // the transaction without a step of its own (loading's writes, an undo's).
    CardEdit(CardEditor& editor, Change change, Record record = Record::Step);
    // Ends the scope; the outermost records the step and lets the card's lock go.
    ~CardEdit();
    CardEdit(const CardEdit&) = delete;
    CardEdit& operator=(const CardEdit&) = delete;

    // Before a write of the transaction: waits for the card's lock, then (the first time) keeps
    // the snapshot. EditRefused when the wait was given up or no snapshot could be kept and
    // the program does not go on without: then nothing must be written.
    void beforeWrite();
    // Waits for the card's lock (as beforeWrite does) without keeping the snapshot yet: a change
    // worked out from what the card holds (a tick count from the time signature) reads it
    // under the lock first. EditRefused when the wait was given up.
    void lock();
    // The change the transaction makes: a load fills in the words it writes before its first
    // write.
    Change& change() { return editor_.change_; }
    // Nothing was written after all: no step is recorded.
    void cancel();

  private:
    // Before the first write: the loops whose words the change may write, in the loop journal.
    void markLoops();

    CardEditor& editor_;
};
