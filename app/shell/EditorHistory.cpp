// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/EditorHistory.h"

#include "DiskIO/system/Diagnostics.h"
#include "app/shell/DialogProgress.h"
#include "app/shell/HistoryMessages.h"
#include "app/shell/LController.h"
#include "app/shell/LProgressBar.h"
#include "audio/TransferReporter.h"
#include "history/HistoryFolder.h"
#include "model/OutsideText.h"

#include <CuebenchVersion.h>
#include <QMessageBox>
#include <QProgressDialog>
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
constexpr std::int64_t SHOWN_FROM_SECTORS = 2048;

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// The deliberate answer alone goes on: Return and Escape keep things as they are.
bool askInBox(const QString& rawTitle, const QString& rawQuestion, const QString& yes) {
    // Steps name the files they loaded: shown as they are, as every message is.
    const QString title = text(escapedText(rawTitle.toStdString()));
    const QString question = text(escapedLines(rawQuestion.toStdString()));
    QMessageBox box(QMessageBox::Warning, title, question, QMessageBox::NoButton,
                    controller.mainWindow.data());
    box.setTextFormat(Qt::PlainText);
    QPushButton* goOn = box.addButton(yes, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    std::cout << "Question: " << title.toStdString() << "\n" << question.toStdString() << std::endl;
    box.exec();
    LProgressBar::processEvents();
    return box.clickedButton() == goOn;
}

// The editor gives a change up after waiting this long for the card's lock.
constexpr auto LONGEST_WAIT = std::chrono::seconds(30);
// The waiting text shows once a wait lasts this long.
constexpr auto SHOWN_AFTER = std::chrono::seconds(1);

} // namespace

// The snapshot's steps are started, moved and finished; nothing else of a progress is asked.
class EditorHistory::SnapshotProgress : public Progress {
  public:
    void start(const std::string& title, const std::string& label, std::int64_t minimum,
               std::int64_t maximum, int steps) override;
    void setValue(std::int64_t value) override;
    void finish() override;
    TransferReporter* load = nullptr;

  private:
    std::unique_ptr<DialogProgress> own_;
};

EditorHistory::EditorHistory()
    : snapshotProgress_(std::make_unique<SnapshotProgress>()), ask_(askInBox) {}

EditorHistory::~EditorHistory() = default;

// An empty function brings the message box back, so ask_ can be called without a test.
void EditorHistory::setAsk(Ask ask) {
    ask_ = ask ? std::move(ask) : Ask(askInBox);
}

void EditorHistory::setEditor(CardEditor* edits) {
    // Another card starts afresh, with its own history and the safety net on.
    if (edits && edits != edits_) {
        HistoryOptions options;
        options.tool = "cuebench " CUEBENCH_VERSION;
        edits->keepHistory(options);
        edits->setHooks(this);
    }
    edits_ = edits;
}

CardHistory* EditorHistory::history(bool tell) {
    if (!edits_)
        return nullptr;
    try {
        return edits_->history();
    } catch (const std::exception& e) {
        if (!tell)
            throw HistoryError(e.what());
        controller.createPopup(
            NO_HISTORY_TITLE,
            text(std::string("The pedal's history cannot be opened: ") + e.what()));
    }
    return nullptr;
}

bool EditorHistory::keepWaiting(std::chrono::milliseconds waited) {
    if (cancelled_)
        return false;
    if (waited >= LONGEST_WAIT) {
        // Given up without the user's Cancel: the box that was typed into goes back, and
        // this says why. Asked while still waiting, so no other change starts meanwhile.
        waiting_.reset();
        controller.createPopup(BUSY_TITLE, QString::fromUtf8(GAVE_UP_WAITING));
        return false;
    }
    if (!waiting_ && waited >= SHOWN_AFTER) {
        // Not modal in the way exec() is: the editor goes on drawing itself while it waits,
        // but takes no other change meanwhile.
        waiting_ = std::make_unique<QProgressDialog>(QString::fromUtf8(WAITING_FOR_CARD),
                                                     QStringLiteral("Cancel"), 0, 0,
                                                     controller.mainWindow.data());
        waiting_->setWindowModality(Qt::ApplicationModal);
        waiting_->setMinimumDuration(0);
        QObject::connect(waiting_.get(), &QProgressDialog::canceled, [this] { cancelled_ = true; });
        waiting_->show();
        std::cout << "Waiting: " << WAITING_FOR_CARD << std::endl;
    }
    LProgressBar::processEvents();
    return !cancelled_;
}

void EditorHistory::doneWaiting() {
    waiting_.reset();
    cancelled_ = false;
}

bool EditorHistory::goOnWithoutSnapshot(const std::string& why) {
    if (!ask_(NO_SNAPSHOT_TITLE, NO_SNAPSHOT_TEXT.arg(text(why)), GO_ON_WITHOUT))
        return false;
    Diagnostics::out() << "History: off for this run" << std::endl;
    return true;
}

void EditorHistory::SnapshotProgress::start(const std::string& title, const std::string& label,
                                            std::int64_t minimum, std::int64_t maximum, int steps) {
    if (!load) {
        if (!own_)
            own_ = std::make_unique<DialogProgress>(controller.mainWindow, SNAPSHOT_TITLE,
                                                    SHOWN_FROM_SECTORS);
        own_->start(title, label, minimum, maximum, steps);
        return;
    }
    load->setLabel(SNAPSHOT_TITLE.toStdString());
    load->setRange(minimum, maximum);
    load->setValue(minimum);
}

void EditorHistory::SnapshotProgress::setValue(std::int64_t value) {
    if (load)
        load->setValue(value);
    else if (own_)
        own_->setValue(value);
}

// The snapshot's steps (writing, then reading back) are each started and finished: its own
// dialog goes with each step's end and comes back with the next one's start.
void EditorHistory::SnapshotProgress::finish() {
    own_.reset();
}

Progress* EditorHistory::snapshotProgress() {
    return snapshotProgress_.get();
}

EditorHistory::SnapshotsInLoad::SnapshotsInLoad(TransferReporter& load) {
    editorHistory.snapshotProgress_->load = &load;
}

EditorHistory::SnapshotsInLoad::~SnapshotsInLoad() {
    editorHistory.snapshotProgress_->load = nullptr;
}

void EditorHistory::changeEnded() {
    if (onChange_)
        onChange_();
}

void EditorHistory::setOnChange(std::function<void()> onChange) {
    onChange_ = std::move(onChange);
}

NextSteps EditorHistory::nextSteps() {
    NextSteps next;
    CardHistory* cardHistory = nullptr;
    try {
        cardHistory = active() ? history(false) : nullptr;
    } catch (const std::exception&) {
        // A history that cannot be opened offers nothing; the change that needs it says why.
    }
    if (!cardHistory)
        return next;
    const auto look = [](auto find, bool& has, QString& what) {
        try {
            if (const std::optional<StepInfo> step = find()) {
                has = true;
                what = text(step->what);
            }
        } catch (const std::exception&) {
            // A damaged record stands first: Undo or Redo says why when pressed.
            has = true;
        }
    };
    look([&] { return cardHistory->nextUndo(); }, next.undo, next.undoWhat);
    look([&] { return cardHistory->nextRedo(); }, next.redo, next.redoWhat);
    return next;
}

void EditorHistory::stepNotRecorded(const std::string& why) {
    controller.createPopup(NOT_RECORDED_TITLE, NOT_RECORDED_TEXT.arg(text(why)));
}

bool EditorHistory::record(const Change& change, const std::function<void()>& write) {
    if (!edits_)
        return false;
    try {
        CardEdit edit(*edits_, change);
        edit.beforeWrite();
        write();
    } catch (const EditRefused& e) {
        Diagnostics::out() << "Not changed: " << e.what() << std::endl;
        return false;
    }
    return true;
}

std::optional<StepInfo> EditorHistory::step(bool isUndo, std::optional<int> id) {
    CardHistory* cardHistory = history(true);
    if (!cardHistory)
        return std::nullopt;
    try {
        const UndoCheck check = isUndo ? cardHistory->checkUndo(id) : cardHistory->checkRedo();
        if (!check.wouldBeLost.empty()) {
            QStringList lost;
            for (const std::string& piece : check.wouldBeLost)
                lost << text(piece);
            const QString& question = isUndo ? UNDO_CHANGED_SINCE_TEXT : REDO_CHANGED_SINCE_TEXT;
            if (!ask_(isUndo ? UNDO_TITLE : REDO_TITLE,
                      question.arg(text(check.step.what), lost.join("\n  ")),
                      isUndo ? UNDO_ANYWAY : REDO_ANYWAY))
                return std::nullopt;
        }
        // The steps of the undo or redo share one dialog.
        DialogProgress progress(controller.mainWindow, isUndo ? UNDO_TITLE : REDO_TITLE,
                                SHOWN_FROM_SECTORS);
        progress.hold(1);
        // What the user agreed to, or nothing when nothing was asked, and no more.
        StepInfo done = isUndo ? edits_->undo(check, LossAllowed::AsChecked, progress)
                               : edits_->redo(check, LossAllowed::AsChecked, progress);
        progress.release();
        Diagnostics::out() << (isUndo ? "Undone: " : "Redone: ") << done.what << std::endl;
        return done;
    } catch (const std::exception& e) {
        controller.createPopup(isUndo ? UNDO_FAILED : REDO_FAILED, text(e.what()));
        return std::nullopt;
    }
}

std::optional<StepInfo> EditorHistory::offerPuttingBack() {
    std::optional<StepInfo> pending;
    try {
        CardHistory* cardHistory = active() ? history(false) : nullptr;
        pending = cardHistory ? cardHistory->putBackPending() : std::nullopt;
    } catch (const std::exception& e) {
        // A history that cannot be read holds nothing to put back now; the first change that
        // needs it says why.
        Diagnostics::out() << "No put-back looked for: " << e.what() << std::endl;
        return std::nullopt;
    }
    if (!pending || !ask_(PUT_BACK_TITLE, PUT_BACK_TEXT.arg(text(pending->what)), PUT_BACK))
        return std::nullopt;
    try {
        DialogProgress progress(controller.mainWindow, PUT_BACK_TITLE, SHOWN_FROM_SECTORS);
        progress.hold(1);
        StepInfo done = edits_->finishPuttingBack(pending->id, progress);
        progress.release();
        Diagnostics::out() << "Put back: " << done.what << std::endl;
        return done;
    } catch (const std::exception& e) {
        controller.createPopup(PUT_BACK_FAILED, text(e.what()));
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
