// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "history/History.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AudioPreset;
class LooperDisk;
class TransferReporter;

// The card's history as the editor keeps it: a snapshot before every change the editor makes
// to the card, the undo and redo of steps, and what the History window lists. The same history
// folder as cuebench-card's, so either program undoes the other's changes.
class EditorHistory {
  public:
    EditorHistory();
    ~EditorHistory();

    // The question before a change without a snapshot, or an undo that loses something: true
    // to go on. Tests answer it themselves.
    using Ask = std::function<bool(const QString& title, const QString& text, const QString& yes)>;
    void setAsk(Ask ask);

    // The card whose history this is (the connection's); the history is opened when first
    // needed.
    void setCard(LooperDisk* card);

    // Runs `write` as one step of the history: the snapshot first. When it cannot be taken the
    // user is told why and may go on without the safety net for the rest of the run; false
    // when the write was not made.
    bool record(const Change& change, const std::function<void()>& write);
    // A load into a loop as one step. The load keeps its snapshot itself, through a
    // SnapshotAudio over `preset`, once the converted length is known: only then does the
    // snapshot cover every word the load writes, also past the Length the loop had. `load`
    // imports into the preset it is handed; the snapshot shows in the load's own progress
    // dialog (`reporter`'s). When the snapshot cannot be kept nothing is written, and if the
    // user goes on without the safety net the load runs again on `preset` itself. False when
    // nothing was loaded for want of a snapshot.
    bool recordLoad(const Change& change, AudioPreset& preset, TransferReporter& reporter,
                    const std::function<void(AudioPreset&)>& load);

    // Undoes the newest step not undone, or the step with this id together with the later
    // steps over its preset, asking first when the card changed since that step or such later
    // steps go with it; redoes the step undone last. The step (its preset the whole card when
    // a whole-card step was undone with it), or nothing when nothing was written (the user was
    // told why).
    std::optional<StepInfo> undo(std::optional<int> id = std::nullopt);
    std::optional<StepInfo> redo();

    // Every step, newest first; empty without a history.
    std::vector<StepInfo> steps();
    std::uint64_t bytesUsed();
    std::uint64_t limit();
    // The folder of this card's history; empty before it could be opened.
    QString folder();
    // Whether changes keep snapshots: there is a card, and the user did not choose to go on
    // without the safety net.
    bool active() const { return card_ && !off_; }

  private:
    // The history, opened on first use; nullptr (and a popup) when it cannot be.
    CardHistory* history(bool tell);
    bool askToGoOnWithout(const std::string& reason);
    std::optional<StepInfo> step(bool isUndo, std::optional<int> id);

    LooperDisk* card_ = nullptr;
    std::unique_ptr<CardHistory> history_;
    bool off_ = false;
    Ask ask_;
};

// The editor's history of the card being edited.
extern EditorHistory editorHistory;
