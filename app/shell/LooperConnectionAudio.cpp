// SPDX-License-Identifier: GPL-3.0-or-later
// Audio import and export of the connection: the audio core's transfers shown with the
// editor's progress dialog and the controller's messages.
#include "app/shell/DialogProgress.h"
#include "app/shell/EditorHistory.h"
#include "app/shell/LController.h"
#include "app/shell/LooperConnection.h"
#include "app/shell/Settings.h"
#include "audio/AudioExport.h"
#include "audio/AudioImport.h"
#include "audio/PresetAudio.h"
#include "model/LooperHW.h"
#include "model/Preset.h"

namespace {

// Each slot operation here takes a preset of the current looper, wraps it in a PresetAudio, puts a
// Transfer on the stack and hands both to the function that does the audio work. The Transfer
// chooses the progress to use and publishes it in current_, where progressDialog() finds it until
// the operation returns. While batch_ is set, between beginLoadBatch and endLoadBatch, each
// Transfer uses the batch's progress instead of its own. The looper must be chosen before a slot
// operation is called.
ImportEnvironment importEnvironment(const QString& tmpdir) {
    ImportEnvironment environment;
    environment.soxPath = Settings::soxPath().toStdString();
    environment.tmpdir = tmpdir.toStdString();
    return environment;
}

} // namespace

// A transfer's progress and messages: its own dialog, or during a batch the batch's, whose
// warnings are kept as notes.
class LooperConnection::Transfer {
  public:
    explicit Transfer(LooperConnection& connection)
        : connection_(connection), own_(controller.mainWindow),
          progress_(connection.batch_ ? *connection.batch_->progress : own_),
          reporter(progress_, controller) {
        // Each load passes the batch's whole task count, not what is left: with 3 tasks, all three
        // loads call hold(3).
        if (connection.batch_)
            connection.batch_->progress->hold(connection.batch_->tasks);
        connection_.current_ = &progress_;
        reporter.watcher = connection.loopWriteWatcher;
    }
    // Runs on an exception too, so current_ does not outlive the DialogProgress it points to.
    ~Transfer() { connection_.current_ = nullptr; }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

  private:
    LooperConnection& connection_;
    DialogProgress own_;
    // Members are initialised in the order declared: this may bind to own_, and reporter is built
    // from this, so the order must stay own_, progress_, reporter.
    DialogProgress& progress_;

  public:
    TransferReporter reporter;
};

LProgressDialog* LooperConnection::progressDialog() const {
    if (current_)
        return current_->dialog();
    // Reached between two loads of a batch, when current_ is null but the batch's dialog is still
    // in use.
    return batch_ ? batch_->progress->dialog() : nullptr;
}

TransferOutcome LooperConnection::loadAudioToSlot(int slot, int loop, const QString& path,
                                                  bool split, double volume) {
    PresetAudio preset(*looper->Presets.at(static_cast<std::size_t>(slot)));
    Transfer transfer(*this);
    // The leading :: is needed: without it the name would mean this member function, which hides
    // the free one.
    return ::loadAudioToSlot(preset, loop, path.toStdString(), split, volume,
                             importEnvironment(tmpdir), transfer.reporter);
}

SourceCheck LooperConnection::checkAudioForSlot(int slot, int loop, const QString& path) {
    PresetAudio preset(*looper->Presets.at(static_cast<std::size_t>(slot)));
    Transfer transfer(*this);
    return ::checkAudioFile(preset, loop, path.toStdString(), importEnvironment(tmpdir),
                            transfer.reporter);
}

TransferOutcome LooperConnection::importAudioToSlot(int slot, int loop, const SourceAudio& source,
                                                    bool split, double volume,
                                                    const std::string& step) {
    Preset& model = *looper->Presets.at(static_cast<std::size_t>(slot));
    PresetAudio preset(model);
    Transfer transfer(*this);
    // The load's snapshot shows in the load's own progress dialog.
    const EditorHistory::SnapshotsInLoad shown(transfer.reporter);
    // One transaction: the card stays locked from the snapshot through the audio written.
    CardEdit edit = model.loadEdit(loop, step);
    // Stands until importAudio has returned inside the callback, so an edit that is not made
    // reports Refused.
    TransferOutcome outcome = TransferOutcome::Refused;
    if (!model.made(edit, [&] {
            outcome = ::importAudio(preset, loop, source, split, volume, importEnvironment(tmpdir),
                                    transfer.reporter);
        }))
        return TransferOutcome::Refused;
    return outcome;
}

TransferOutcome LooperConnection::saveAudioFromSlot(int slot, int loop, const QString& path) {
    PresetAudio preset(*looper->Presets.at(static_cast<std::size_t>(slot)));
    Transfer transfer(*this);
    return ::saveAudioFromSlot(preset, loop, path.toStdString(), transfer.reporter);
}

void LooperConnection::beginLoadBatch(int tasks) {
    batch_ = std::make_unique<LoadBatch>();
    batch_->tasks = tasks;
    batch_->progress = std::make_unique<DialogProgress>(controller.mainWindow);
    controller.collectWarnings(&batch_->notes);
}

QStringList LooperConnection::endLoadBatch() {
    if (!batch_)
        return {};
    // The controller holds a pointer into batch_, so it must let go before batch_ is reset; the
    // notes are copied out for the same reason.
    controller.collectWarnings(nullptr);
    QStringList notes = batch_->notes;
    batch_->progress->release();
    batch_.reset();
    return notes;
}
