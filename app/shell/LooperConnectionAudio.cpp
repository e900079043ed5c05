// SPDX-License-Identifier: GPL-3.0-or-later
// Audio import and export of the connection: the audio core's transfers shown with the
// progress dialog and the controller's popups.
#include "app/shell/EditorHistory.h"
#include "app/shell/LController.h"
#include "app/shell/LProgressBar.h"
#include "app/shell/LooperConnection.h"
#include "app/shell/Settings.h"
#include "audio/AudioExport.h"
#include "audio/AudioImport.h"
#include "audio/PresetAudio.h"
#include "model/LooperHW.h"
#include "model/Preset.h"

#include <climits>

namespace {

// Shows a transfer in the connection's progress dialog, parented to the main window.
class DialogTransferReporter : public TransferReporter {
  public:
    explicit DialogTransferReporter(LooperConnection& connection) : connection_(connection) {}
    ~DialogTransferReporter() override { closeProgress(); }

    void openProgress(const std::string& title, const std::string& label, std::int64_t minimum,
                      std::int64_t maximum, int steps) override {
        if (batch() && dialog()) {
            // The batch's dialog goes on with this load's title, label and range.
            dialog()->setWindowTitle(QString::fromStdString(title));
            setLabel(label);
            setRange(minimum, maximum);
            return;
        }
        closeProgress();
        if (batch())
            steps = batch()->tasks;
        divisor_ = divisorFor(maximum);
        connection_.progress =
            new LProgressDialog(QString::fromStdString(label), static_cast<int>(minimum / divisor_),
                                static_cast<int>(maximum / divisor_), steps, controller.mainWindow);
        connection_.progress->setWindowTitle(QString::fromStdString(title));
        connection_.progress->showPainted();
    }
    void setRange(std::int64_t minimum, std::int64_t maximum) override {
        if (!dialog())
            return;
        divisor_ = divisorFor(maximum);
        dialog()->setRange(static_cast<int>(minimum / divisor_),
                           static_cast<int>(maximum / divisor_));
    }
    void setValue(std::int64_t value) override {
        if (!dialog())
            return;
        // A value beyond the bar's range (the write's closing byte count) leaves it as it is.
        const std::int64_t scaled = value / divisor_;
        dialog()->setValue(scaled > INT_MAX ? INT_MAX : static_cast<int>(scaled));
    }
    void setLabel(const std::string& text) override {
        if (dialog())
            dialog()->setLabel(QString::fromStdString(text));
    }
    void nextTask() override {
        if (dialog())
            dialog()->nextTask();
    }
    void closeProgress() override {
        if (batch())
            return; // the batch closes its dialog at its end
        if (LProgressDialog* d = dialog()) {
            connection_.progress = nullptr;
            d->hide();
            delete d;
            // Gone from the screen before a popup or the next step.
            LProgressBar::processEvents();
        }
    }
    void repaint() override {
        if (controller.mainWindow)
            controller.mainWindow->repaint();
        if (dialog())
            dialog()->repaint();
    }
    // The converter's messages can run to many lines: the box shows the sentence and the
    // first line of the message, the whole message is under "Show Details".
    void popup(const std::string& title, const std::string& text) override {
        if (batch()) {
            batch()->notes.append(QString::fromStdString(title + ": " + text));
            return;
        }
        const QStringList lines = QString::fromStdString(text).split('\n');
        if (lines.size() <= 2) {
            controller.createPopup(QString::fromStdString(title), QString::fromStdString(text));
            return;
        }
        controller.createPopup(QString::fromStdString(title), lines[0] + "\n" + lines[1],
                               lines.mid(1).join('\n'));
    }

  private:
    LProgressDialog* dialog() const { return connection_.progress; }
    LooperConnection::LoadBatch* batch() const { return connection_.loadBatch(); }
    // Byte counts of large files do not fit a progress bar's int: show them in coarser units.
    static std::int64_t divisorFor(std::int64_t maximum) {
        return maximum > INT_MAX ? maximum / INT_MAX + 1 : 1;
    }

    LooperConnection& connection_;
    std::int64_t divisor_ = 1;
};

} // namespace

namespace {

ImportEnvironment importEnvironment(const QString& tmpdir) {
    ImportEnvironment environment;
    environment.soxPath = Settings::soxPath().toStdString();
    environment.tmpdir = tmpdir.toStdString();
    return environment;
}

} // namespace

TransferOutcome LooperConnection::loadAudioToSlot(int slot, int loop, const QString& path,
                                                  bool split, double volume) {
    PresetAudio preset(*looper->Presets.at(static_cast<std::size_t>(slot)));
    DialogTransferReporter reporter(*this);
    return ::loadAudioToSlot(preset, loop, path.toStdString(), split, volume,
                             importEnvironment(tmpdir), reporter);
}

SourceCheck LooperConnection::checkAudioForSlot(int slot, int loop, const QString& path) {
    PresetAudio preset(*looper->Presets.at(static_cast<std::size_t>(slot)));
    DialogTransferReporter reporter(*this);
    return ::checkAudioFile(preset, loop, path.toStdString(), importEnvironment(tmpdir), reporter);
}

TransferOutcome LooperConnection::importAudioToSlot(int slot, int loop, const SourceAudio& source,
                                                    bool split, double volume,
                                                    const std::string& step) {
    Preset& model = *looper->Presets.at(static_cast<std::size_t>(slot));
    PresetAudio preset(model);
    DialogTransferReporter reporter(*this);
    // The load's snapshot shows in the load's own progress dialog.
    const EditorHistory::SnapshotsInLoad shown(reporter);
    // One transaction: the card stays locked from the snapshot through the audio written.
    CardEdit edit = model.loadEdit(loop, step);
    TransferOutcome outcome = TransferOutcome::Refused;
    if (!model.made(edit, [&] {
            outcome = ::importAudio(preset, loop, source, split, volume, importEnvironment(tmpdir),
                                    reporter);
        }))
        return TransferOutcome::Refused;
    return outcome;
}

void LooperConnection::saveAudioFromSlot(int slot, int loop, const QString& path) {
    PresetAudio preset(*looper->Presets.at(static_cast<std::size_t>(slot)));
    DialogTransferReporter reporter(*this);
    ::saveAudioFromSlot(preset, loop, path.toStdString(), reporter);
}

void LooperConnection::beginLoadBatch(int tasks) {
    batch_ = std::make_unique<LoadBatch>();
    batch_->tasks = tasks;
}

QStringList LooperConnection::endLoadBatch() {
    QStringList notes = batch_ ? batch_->notes : QStringList();
    batch_.reset();
    DialogTransferReporter(*this).closeProgress();
    return notes;
}
