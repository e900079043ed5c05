// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/EditorHistory.h"

#include "DiskIO/system/Diagnostics.h"
#include "app/shell/DialogBackupProgress.h"
#include "app/shell/HistoryMessages.h"
#include "app/shell/LController.h"
#include "app/shell/LProgressBar.h"
#include "audio/SnapshotAudio.h"
#include "audio/TransferReporter.h"
#include "history/HistoryFolder.h"

#include <CuebenchVersion.h>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <iostream>

using namespace HistoryMessages;

// Wraps the editor's changes to the card in undoable steps and runs undo and redo. A change goes
// through record or recordLoad, which take the snapshot, make the write and then finish the step;
// if the snapshot fails, the user chooses between dropping the change and going on without
// snapshots. That choice is kept in off_ until another card is set. The CardHistory behind it all
// is opened on first use by history(), whose tell flag decides between a popup and an exception.
EditorHistory editorHistory;

namespace {

// Snapshots of a header or two come and go unseen; audio shows its progress.
constexpr std::uint64_t SHOWN_FROM_SECTORS = 2048;

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// The deliberate answer alone goes on: Return and Escape keep things as they are.
bool askInBox(const QString& title, const QString& question, const QString& yes) {
    QMessageBox box(QMessageBox::Warning, title, question, QMessageBox::NoButton,
                    controller.mainWindow.data());
    QPushButton* goOn = box.addButton(yes, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    std::cout << "Question: " << title.toStdString() << "\n" << question.toStdString() << std::endl;
    box.exec();
    LProgressBar::processEvents();
    return box.clickedButton() == goOn;
}

// A load's snapshot is taken between the conversion and the write: its progress shows in the
// load's own dialog.
class SnapshotInTransfer : public BackupProgress {
  public:
    // Holds the reporter by reference, so it must not outlive the load that owns the dialog. The
    // label it is handed gives way to the snapshot title.
    explicit SnapshotInTransfer(TransferReporter& reporter) : reporter_(reporter) {}
    void start(const std::string& /*label*/, std::uint64_t total) override {
        reporter_.setLabel(SNAPSHOT_TITLE.toStdString());
        reporter_.setRange(0, static_cast<std::int64_t>(total));
        reporter_.setValue(0);
    }
    void advance(std::uint64_t done) override {
        reporter_.setValue(static_cast<std::int64_t>(done));
    }

  private:
    TransferReporter& reporter_;
};

// Makes the write, then records its step: also when the write failed, since whatever reached
// the card before the failure can still be undone. A step that cannot be recorded is told; the
// write stands.
void writeThenFinish(const std::function<void()>& write, const std::function<void()>& finish) {
    try {
        write();
    } catch (...) {
        // An error from finish is dropped here so that the bare throw below passes on the write's
        // own error, the one the caller needs to see.
        try {
            finish();
        } catch (const std::exception&) {
        }
        throw;
    }
    try {
        finish();
    } catch (const std::exception& e) {
        controller.createPopup(NOT_RECORDED_TITLE, NOT_RECORDED_TEXT.arg(text(e.what())));
    }
}

} // namespace

// Only stores the function and creates no widget, which matters because the global editorHistory
// is constructed during static initialization.
EditorHistory::EditorHistory() : ask_(askInBox) {}

EditorHistory::~EditorHistory() = default;

// An empty function brings the message box back, so ask_ can be called without a test.
void EditorHistory::setAsk(Ask ask) {
    ask_ = ask ? std::move(ask) : Ask(askInBox);
}

// Setting the same card again keeps both the open history and the user's choice to go on without
// snapshots.
void EditorHistory::setCard(LooperDisk* card) {
    // Another card starts afresh, with its own history and the safety net on.
    if (card != card_) {
        history_.reset();
        off_ = false;
    }
    card_ = card;
}

CardHistory* EditorHistory::history(bool tell) {
    // Having no card is not an error: the result is nullptr, with neither popup nor exception. A
    // failed opening leaves history_ empty, so the next call tries again.
    if (history_ || !card_)
        return history_.get();
    try {
        HistoryOptions options;
        options.tool = "cuebench " CUEBENCH_VERSION;
        history_ = std::make_unique<CardHistory>(*card_, options);
        Diagnostics::out() << "History: " << history_->folder() << std::endl;
    } catch (const std::exception& e) {
        // With tell the popup is shown and nullptr returned below. Without it the reason travels
        // in the exception, for record and recordLoad to put into their question and for the plain
        // queries to swallow.
        if (tell)
            controller.createPopup(
                NO_HISTORY_TITLE,
                text(std::string("The pedal's history cannot be opened: ") + e.what()));
        else
            throw HistoryError(e.what());
    }
    return history_.get();
}

bool EditorHistory::askToGoOnWithout(const std::string& reason) {
    if (!ask_(NO_SNAPSHOT_TITLE, NO_SNAPSHOT_TEXT.arg(text(reason)), GO_ON_WITHOUT))
        return false;
    // Set only after a yes; a refusal leaves snapshots on, so the next change tries to take one
    // again.
    off_ = true;
    Diagnostics::out() << "History: off for this run" << std::endl;
    return true;
}

bool EditorHistory::record(const Change& change, const std::function<void()>& write) {
    PendingStep step;
    if (!off_ && card_) {
        try {
            // Never null here: card_ is set, so the call returns a history or throws.
            CardHistory* cardHistory = history(false);
            // Lives only inside the try block, so its dialog is gone before the question in the
            // handler and before the write.
            DialogBackupProgress progress(SNAPSHOT_TITLE, SHOWN_FROM_SECTORS);
            step = cardHistory->begin(change, progress);
        } catch (const std::exception& e) {
            if (!askToGoOnWithout(e.what()))
                return false;
        }
    }
    // Also reached with snapshots off or without a card; step is then still the
    // default-constructed one.
    writeThenFinish(write, [&] { step.finish(); });
    return true;
}

bool EditorHistory::recordLoad(const Change& change, AudioPreset& preset,
                               TransferReporter& reporter,
                               const std::function<void(AudioPreset&)>& load) {
    CardHistory* cardHistory = nullptr;
    if (!off_ && card_) {
        try {
            cardHistory = history(false);
        } catch (const std::exception& e) {
            if (!askToGoOnWithout(e.what()))
                return false;
        }
    }
    // No card, snapshots off, or the user has just agreed to go on without: the load writes
    // straight through the preset.
    if (!cardHistory) {
        load(preset);
        return true;
    }
    SnapshotInTransfer progress(reporter);
    SnapshotAudio audio(preset, cardHistory, change, &progress);
    // The load gets the SnapshotAudio in place of the preset, so the snapshot is taken in the
    // middle of the load. An exception from the load leaves this method after finish has run.
    writeThenFinish([&] { load(audio); }, [&] { audio.finish(); });
    // A refused snapshot is read from audio after the load has returned, not caught as an
    // exception.
    if (const std::optional<std::string>& refused = audio.snapshotError()) {
        if (!askToGoOnWithout(*refused))
            return false;
        // The first run wrote nothing, so the whole load is repeated, this time on the preset
        // itself.
        load(preset);
    }
    return true;
}

std::optional<StepInfo> EditorHistory::step(bool isUndo, std::optional<int> id) {
    CardHistory* cardHistory = history(true);
    if (!cardHistory)
        return std::nullopt;
    try {
        // The check comes first, so the user hears what would be lost before anything is written.
        // Redo takes no id.
        const UndoCheck check = isUndo ? cardHistory->checkUndo(id) : cardHistory->checkRedo();
        const bool evenIfChanged = !check.wouldBeLost.empty();
        if (evenIfChanged) {
            QStringList lost;
            for (const std::string& piece : check.wouldBeLost)
                lost << text(piece);
            // One arg call fills all three places at once, so a "%3" inside a step's name is left
            // as it is. The separator indents the later pieces like the first, which the text
            // itself indents. Declining returns nothing and shows no popup.
            if (!ask_(isUndo ? UNDO_TITLE : REDO_TITLE,
                      CHANGED_SINCE_TEXT.arg(isUndo ? UNDO_TITLE : REDO_TITLE,
                                             text(check.step.what), lost.join("\n  ")),
                      isUndo ? UNDO_ANYWAY : REDO_ANYWAY))
                return std::nullopt;
        }
        DialogBackupProgress progress(isUndo ? UNDO_TITLE : REDO_TITLE, SHOWN_FROM_SECTORS);
        // When evenIfChanged is true here, the user has already agreed to the loss.
        StepInfo done = isUndo ? cardHistory->undo(id, evenIfChanged, progress)
                               : cardHistory->redo(evenIfChanged, progress);
        progress.close();
        Diagnostics::out() << (isUndo ? "Undone: " : "Redone: ") << done.what << std::endl;
        return done;
    } catch (const std::exception& e) {
        controller.createPopup(isUndo ? UNDO_FAILED : REDO_FAILED, text(e.what()));
        return std::nullopt;
    }
}

std::optional<StepInfo> EditorHistory::undo(std::optional<int> id) {
    return step(true, id);
}

std::optional<StepInfo> EditorHistory::redo() {
    return step(false, std::nullopt);
}

// The queries from here on open the history if need be but show no popup: a failure or a missing
// card gives an empty or default answer.
std::vector<StepInfo> EditorHistory::steps() {
    try {
        if (CardHistory* cardHistory = history(false))
            return cardHistory->steps();
    } catch (const std::exception&) {
    }
    return {};
}

std::uint64_t EditorHistory::bytesUsed() {
    try {
        if (CardHistory* cardHistory = history(false))
            return cardHistory->bytesUsed();
    } catch (const std::exception&) {
    }
    return 0;
}

// Falls back to the default limit rather than 0, so there is a usable figure before a history
// could be opened.
std::uint64_t EditorHistory::limit() {
    try {
        if (CardHistory* cardHistory = history(false))
            return cardHistory->limit();
    } catch (const std::exception&) {
    }
    return DEFAULT_HISTORY_LIMIT;
}

QString EditorHistory::folder() {
    try {
        if (CardHistory* cardHistory = history(false))
            return text(cardHistory->folder());
    } catch (const std::exception&) {
    }
    return {};
}
