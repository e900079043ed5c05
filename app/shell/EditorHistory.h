// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "history/CardEdit.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class LooperDisk;

// What Undo would take back and Redo make again: whether there is such a step, and its
// description (empty when its record cannot be read: the undo itself says why).
struct NextSteps {
    bool undo = false;
    QString undoWhat;
    bool redo = false;
    QString redoWhat;
};
class QProgressDialog;
class TransferReporter;

// The card's history as the editor keeps it: how the editor's transactions wait for the card
// and ask when no snapshot can be kept, the undo and redo of steps, and what the History window
// lists. The same history folder as cuebench-card's, so either program undoes the other's
// changes.
class EditorHistory : public EditHooks {
  public:
    EditorHistory();
    ~EditorHistory() override;

    // While another program holds the card's lock: the waiting text with Cancel, events going
    // on; after 30 s the change is given up with nothing written.
    bool keepWaiting(std::chrono::milliseconds waited) override;
    void doneWaiting() override;
    bool goOnWithoutSnapshot(const std::string& why) override;
    void stepNotRecorded(const std::string& why) override;
    // A large snapshot shows its progress, "Saving Undo Snapshot": inside the load's own
    // progress dialog while a load runs, in a dialog of its own otherwise.
    Progress* snapshotProgress() override;
    void changeEnded() override;

    // Called after every transaction of the card and every undo or redo, so that the window's
    // Undo and Redo follow the history.
    void setOnChange(std::function<void()> onChange);
    // Read from the history folder alone; nothing of either without a history.
    NextSteps nextSteps();

    // While one lives, snapshots show in this load's progress dialog.
    class SnapshotsInLoad {
      public:
        explicit SnapshotsInLoad(TransferReporter& load);
        ~SnapshotsInLoad();
        SnapshotsInLoad(const SnapshotsInLoad&) = delete;
        SnapshotsInLoad& operator=(const SnapshotsInLoad&) = delete;
    };

    // The question before a change without a snapshot, or an undo that loses something: true
    // to go on. Tests answer it themselves.
    using Ask = std::function<bool(const QString& title, const QString& text, const QString& yes)>;
    void setAsk(Ask ask);

    // The transactions of the card being edited (the connection's looper's); the history is
    // opened when first needed.
    void setEditor(CardEditor* edits);

    // Runs `write` as one transaction of the card (a restore): the card's lock and the
    // snapshot first. False when the write was not made (the user gave up waiting, or did not
    // go on without a snapshot).
    bool record(const Change& change, const std::function<void()>& write);
    // Inside `write`: what it read back from the card (CardEditor::readBack).
    void readBack(std::vector<Member> pieces) {
        if (edits_)
            edits_->readBack(std::move(pieces));
    }

    // Undoes the newest step not undone, or the step with this id together with the later
    // steps over its preset, asking first when the card changed since that step or such later
    // steps go with it; redoes the step undone last. The step (its preset the whole card when
    // a whole-card step was undone with it), or nothing when nothing was written (the user was
    // told why).
    std::optional<StepInfo> undo(std::optional<int> id = std::nullopt);
    std::optional<StepInfo> redo();
    // When the card is opened: a change that failed part way on this card while it went away
    // is offered to be put back ("Finish putting back …"). The step put back, or nothing.
    std::optional<StepInfo> offerPuttingBack();

    // Every step, newest first; empty without a history.
    std::vector<StepInfo> steps();
    std::uint64_t bytesUsed();
    std::uint64_t limit();
    // The folder of this card's history; empty before it could be opened.
    QString folder();
    // Whether changes keep snapshots: there is a card, and the user did not choose to go on
    // without the safety net.
    bool active() const { return edits_ && edits_->keepsHistory(); }

  private:
    // The history, opened on first use; nullptr (and a popup) when it cannot be.
    CardHistory* history(bool tell);
    std::optional<StepInfo> step(bool isUndo, std::optional<int> id);

    // Where the snapshot's progress goes: the running load's dialog, or one of its own.
    class SnapshotProgress;

    CardEditor* edits_ = nullptr;
    std::unique_ptr<SnapshotProgress> snapshotProgress_;
    Ask ask_;
    std::function<void()> onChange_;
    std::unique_ptr<QProgressDialog> waiting_;
    bool cancelled_ = false;
};

// The editor's history of the card being edited.
extern EditorHistory editorHistory;
