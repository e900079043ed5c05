// SPDX-License-Identifier: GPL-3.0-or-later
// The card's transactions: the medium's lock, the snapshot before the first write, the step.
#include "history/CardEdit.h"

#include "DiskIO/format/LooperDisk.h"
#include "backup/CardBackup.h"

#include <thread>

namespace {

constexpr auto POLL = std::chrono::milliseconds(50);

EditHooks& silentHooks() {
    static EditHooks hooks;
    return hooks;
}

const char* const GAVE_UP =
    "Another program is changing this card; nothing was written. Try again when it is done.";

} // namespace

CardEditor::CardEditor(LooperDisk& card, EditHooks* hooks)
    : card_(card), hooks_(hooks ? hooks : &silentHooks()) {}

CardEditor::~CardEditor() {
    if (locked_)
        unlockMedium();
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
    if (!history_)
        history_ = std::make_unique<CardHistory>(card_, *historyOptions_);
    return history_.get();
}

std::optional<EditRefused> CardEditor::takeRefusal() {
    std::optional<EditRefused> refusal = std::move(refusal_);
    refusal_.reset();
    return refusal;
}

// A second writer waits: it tries again twenty times a second, and the program decides after
// each try whether to go on waiting (the editor gives up after 30 s or on Cancel).
void CardEditor::lockMedium() {
    if (locked_)
        return;
    DiskObject& disk = card_.OurDisk();
    if (!disk.tryLockMedium()) {
        const auto start = std::chrono::steady_clock::now();
        waiting_ = true;
        struct DoneWaiting {
            CardEditor& editor;
            ~DoneWaiting() {
                editor.waiting_ = false;
                editor.hooks_->doneWaiting();
            }
        } done{*this};
        for (;;) {
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            if (!hooks_->keepWaiting(waited))
                throw EditRefused(EditRefused::Why::GaveUpWaiting, GAVE_UP);
            std::this_thread::sleep_for(POLL);
            if (disk.tryLockMedium())
                break;
        }
    }
    locked_ = true;
}

void CardEditor::unlockMedium() {
    locked_ = false;
    card_.OurDisk().unlockMedium();
}

StepInfo CardEditor::undo(const UndoCheck& checked, LossAllowed allowed, Progress& progress) {
    CardEdit edit(*this, {}, CardEdit::Record::NoStep);
    edit.beforeWrite();
    return history()->undo(checked, allowed, progress);
}

StepInfo CardEditor::redo(const UndoCheck& checked, LossAllowed allowed, Progress& progress) {
    CardEdit edit(*this, {}, CardEdit::Record::NoStep);
    edit.beforeWrite();
    return history()->redo(checked, allowed, progress);
}

CardEdit::CardEdit(CardEditor& editor, Change change, Record record) : editor_(editor) {
    if (editor_.depth_++ > 0)
        return;
    editor_.change_ = std::move(change);
    editor_.record_ = record == Record::Step;
    editor_.began_ = false;
    editor_.step_ = {};
}

CardEdit::~CardEdit() {
    if (--editor_.depth_ > 0)
        return;
    try {
        editor_.step_.finish();
    } catch (const std::exception& e) {
        editor_.hooks_->stepNotRecorded(e.what());
    }
    editor_.step_ = {};
    if (editor_.locked_)
        editor_.unlockMedium();
}

void CardEdit::lock() {
    // While one change waits for the lock, the editor goes on handling events: a second change
    // asked for then is refused rather than written under a lock not held yet.
    if (editor_.waiting_)
        throw EditRefused(EditRefused::Why::GaveUpWaiting, GAVE_UP);
    editor_.lockMedium();
}

void CardEdit::beforeWrite() {
    lock();
    if (editor_.began_)
        return;
    editor_.began_ = true;
    if (!editor_.record_)
        return;
    try {
        if (CardHistory* history = editor_.history()) {
            Progress* shown = editor_.hooks_->snapshotProgress();
            editor_.step_ =
                shown ? history->begin(editor_.change_, *shown) : history->begin(editor_.change_);
        }
    } catch (const std::exception& e) {
        if (!editor_.hooks_->goOnWithoutSnapshot(e.what())) {
            editor_.began_ = false;
            throw EditRefused(EditRefused::Why::NoSnapshot, e.what());
        }
        editor_.skipHistory();
    }
}

void CardEdit::cancel() {
    editor_.step_.cancel();
}
