// SPDX-License-Identifier: GPL-3.0-or-later
// The card's transactions: the medium's lock, the snapshot before the first write, the step.
#include "history/CardEdit.h"

#include "DiskIO/format/LooperDisk.h"
#include "backup/CardBackup.h"

namespace {

EditHooks& silentHooks() {
    static EditHooks hooks;
    return hooks;
}

} // namespace

CardEditor::CardEditor(LooperDisk& card, EditHooks* hooks)
    : card_(card), hooks_(hooks ? hooks : &silentHooks()) {}

CardEditor::~CardEditor() {
    if (locked_)
        unlockMedium();
}

std::string& CardEditor::defaultLoopFolder() {
    static std::string folder;
    return folder;
}

void CardEditor::followLoopsByDefault(std::string folder) {
    defaultLoopFolder() = std::move(folder);
}

void CardEditor::setHooks(EditHooks* hooks) {
    hooks_ = hooks ? hooks : &silentHooks();
}

void CardEditor::keepHistory(HistoryOptions options) {
    if (!historyOptions_ || historyOptions_->root != options.root)
        history_.reset();
    historyOptions_ = std::move(options);
}

void CardEditor::skipHistory() {
    historyOptions_.reset();
    history_.reset();
}

CardHistory* CardEditor::history() {
    if (!historyOptions_)
        return nullptr;
    if (!history_) {
        history_ = std::make_unique<CardHistory>(card_, *historyOptions_);
        history_->setWaits(&waits_);
    }
    return history_.get();
}

std::optional<EditRefused> CardEditor::takeRefusal() {
    std::optional<EditRefused> refusal = std::move(refusal_);
    refusal_.reset();
    return refusal;
}

bool CardEditor::Waits::keepWaiting(std::chrono::milliseconds waited) {
    editor_.waiting_ = true;
    return editor_.hooks_->keepWaiting(waited);
}

void CardEditor::Waits::doneWaiting() {
    editor_.waiting_ = false;
    editor_.hooks_->doneWaiting();
}

// A second writer waits, and the program decides whether to go on waiting (the editor gives up
// after 30 s or on Cancel, cuebench-card on SIGINT or SIGTERM).
void CardEditor::lockMedium() {
    if (locked_)
        return;
    DiskObject& disk = card_.OurDisk();
    if (!waitForLock(waits_, [&] { return disk.tryLockMedium(); }))
        throw EditRefused(EditRefused::Why::GaveUpWaiting, GAVE_UP_WAITING);
    locked_ = true;
}

void CardEditor::unlockMedium() {
    locked_ = false;
    card_.OurDisk().unlockMedium();
}

StepInfo CardEditor::undo(const UndoCheck& checked, LossAllowed allowed, Progress& progress) {
    CardEdit edit(*this, {}, CardEdit::Record::NoStep);
    allLoops_ = true;
    edit.beforeWrite();
    return history()->undo(checked, allowed, progress);
}

StepInfo CardEditor::redo(const UndoCheck& checked, LossAllowed allowed, Progress& progress) {
    CardEdit edit(*this, {}, CardEdit::Record::NoStep);
    allLoops_ = true;
    edit.beforeWrite();
    return history()->redo(checked, allowed, progress);
}

bool CardEditor::rollBack(Progress& progress) {
    if (depth_ == 0 || step_.empty())
        return false;
    lockMedium();
    if (!step_.rollBack(progress))
        return false;
    step_ = {};
    written_.reset(); // put back: the card no longer holds them
    readBack_.clear();
    return true;
}

StepInfo CardEditor::finishPuttingBack(int id, Progress& progress) {
    CardEdit edit(*this, {}, CardEdit::Record::NoStep);
    edit.beforeWrite();
    return history()->finishPuttingBack(id, progress);
}

void CardEditor::wordsWritten(int preset, int loop, std::uint64_t offset, ByteView bytes) {
    if (depth_ == 0 || step_.empty())
        return; // no step to record them for
    if (!written_ || written_->preset() != preset || written_->loop() != loop)
        written_ = std::make_unique<WrittenWords>(preset, loop);
    written_->add(offset, bytes);
}

void CardEditor::readBack(std::vector<Member> pieces) {
    if (depth_ > 0 && !step_.empty())
        readBack_ = std::move(pieces);
}

CardEdit::CardEdit(CardEditor& editor, Change change, Record record) : editor_(editor) {
    if (editor_.depth_++ > 0)
        return;
    editor_.change_ = std::move(change);
    editor_.record_ = record == Record::Step;
    editor_.began_ = false;
    editor_.allLoops_ = false;
    editor_.step_ = {};
    editor_.written_.reset();
    editor_.readBack_.clear();
}

CardEdit::~CardEdit() {
    if (editor_.depth_ > 1) {
        --editor_.depth_;
        return;
    }
    // Still open while its step is recorded, which may wait for the history's lock: a change
    // asked for meanwhile joins it, and is refused, rather than starting a transaction of its
    // own over this one's step.
    try {
        editor_.step_.finish(editor_.written_.get(), &editor_.readBack_);
    } catch (const std::exception& e) {
        editor_.hooks_->stepNotRecorded(e.what());
    }
    editor_.step_ = {};
    editor_.written_.reset();
    editor_.readBack_.clear();
    editor_.depth_ = 0;
    // Under the card's lock still, so that no other program's write is taken for this one's.
    editor_.loopWrites_.end();
    if (editor_.locked_)
        editor_.unlockMedium();
    editor_.hooks_->changeEnded();
}

void CardEdit::lock() {
    // While one change waits for the lock, the editor goes on handling events: a second change
    // asked for then is refused rather than written under a lock not held yet.
    if (editor_.waiting_)
        throw EditRefused(EditRefused::Why::GaveUpWaiting, GAVE_UP_WAITING);
    editor_.lockMedium();
}

void CardEdit::beforeWrite() {
    lock();
    if (editor_.began_)
        return;
    editor_.began_ = true;
    markLoops();
    if (!editor_.record_)
        return;
    try {
        if (CardHistory* history = editor_.history()) {
            Progress* shown = editor_.hooks_->snapshotProgress();
            editor_.step_ =
                shown ? history->begin(editor_.change_, *shown) : history->begin(editor_.change_);
        }
    } catch (const EditRefused&) {
        // The wait for the history's lock was given up: no snapshot is no reason to go on.
        editor_.began_ = false;
        throw;
    } catch (const std::exception& e) {
        // A card that cannot be read (gone, unplugged) is no question of the history: its own
        // error goes to the caller, who says the looper is gone, and nothing is written.
        editor_.began_ = false;
        editor_.card_.readRawSectors(0, 1);
        if (!editor_.hooks_->goOnWithoutSnapshot(e.what()))
            throw EditRefused(EditRefused::Why::NoSnapshot, e.what());
        editor_.began_ = true;
        editor_.skipHistory();
    }
}

void CardEdit::markLoops() {
    const Change& change = editor_.change_;
    std::set<std::pair<int, int>> loops;
    if (change.loadsLoop)
        loops.insert({change.preset, *change.loadsLoop});
    for (const Change::Stretch& stretch : change.overwrites)
        loops.insert({stretch.preset, stretch.loop});
    // A reorder gives every preset number other words.
    editor_.loopWrites_.begin(editor_.loopFolder_, editor_.card_.OurDisk(), loops,
                              editor_.allLoops_ || change.preset == SLOT_ORDER);
}

void CardEdit::cancel() {
    editor_.step_.cancel();
}
