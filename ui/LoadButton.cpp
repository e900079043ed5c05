// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LoadButton.h"

#include "app/shell/EditorContext.h"
#include "app/shell/LController.h"
#include "app/shell/LProgressBar.h"
#include "app/shell/LooperConnection.h"
#include "audio/AudioImport.h"
#include "model/LooperHW.h"
#include "model/Preset.h"
#include "ui/AudioFileDialogs.h"
#include "ui/EditorStyle.h"
#include "ui/MultiFileDrop.h"
#include "ui/PanelMessages.h"
#include "ui/PresetSteps.h"
#include "ui/VolumeDialog.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QSlider>
#include <QTimer>

LoadButton::LoadButton(EditorContext& context, Preset* preset, int loopNum, const QString& text,
                       QWidget* parent)
    : QPushButton(text, parent), context(context), preset(preset), loopNum(loopNum) {
    setAcceptDrops(true);
    setAccessibleDescription(
        QStringLiteral("Choose an audio file for loop %1, or drop audio files here").arg(loopNum));
    connect(this, &QPushButton::clicked, this, &LoadButton::loadWithQfileDialog);
}

void LoadButton::loadWithQfileDialog() {
    loadLoop(AudioFileDialogs::openAudio(this, QStringLiteral("Load Loop %1 Audio").arg(loopNum),
                                         context.connection.supportedAudio));
}

bool LoadButton::mayReplace() {
    const int loopIndex = loopNum - 1;
    if (!preset->loopRec[loopIndex])
        return true;
    return context.controller.ask(
        PanelMessages::replaceTitle(loopNum).toStdString(),
        PanelMessages::replaceText(loopNum, QString::fromStdString(preset->presetTitle),
                                   preset->loopFrames(loopIndex),
                                   preset->parent->edits().keepsHistory())
            .toStdString(),
        "Yes", "No");
}

void LoadButton::loadLoop(const QString& path) {
    if (path.isEmpty() || !mayReplace())
        return;
    // The question (or the drop's drag picture) leaves the screen before the probes.
    LProgressBar::processEvents();
    // The volume is asked for only once the file is known to fit.
    const SourceCheck checked =
        context.connection.checkAudioForSlot(preset->presetNum, loopNum, path);
    if (!checked.source) {
        // A refusal was shown; the buttons follow it as after a load.
        if (checked.outcome == TransferOutcome::Refused)
            emit accessed();
        return;
    }
    VolumeDialog dialog(window());
    dialog.describe(QString::fromStdString(preset->presetTitle), loopNum, path);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int position = dialog.volSld->value();
    // Position 0 would be silence (and an infinite gain); it loads at 1e-7 instead.
    const double volume = (position == 0 ? 1e-05 : position) / 100.0;
    // Gone from the screen before the conversion starts.
    dialog.hide();
    LProgressBar::processEvents();
    loadChecked(*checked.source, volume);
}

TransferOutcome LoadButton::loadChecked(const SourceAudio& source, double volume) {
    // Without its snapshot kept (and the user not going on without one) nothing is written.
    const TransferOutcome outcome = context.connection.importAudioToSlot(
        preset->presetNum, loopNum, source, preset->split, volume,
        PresetSteps::load(loopNum, QString::fromStdString(source.path)));
    // The import has returned, whatever its outcome (a failure it handled may have changed the
    // model too): the buttons follow. Only an error escaping the import skips this.
    emit accessed();
    return outcome;
}

void LoadButton::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->accept();
    else
        event->ignore();
}

void LoadButton::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls())
        event->accept();
    else
        event->ignore();
}

void LoadButton::dropEvent(QDropEvent* event) {
    event->setDropAction(Qt::CopyAction);
    const QStringList files = MultiFileDrop::localFilesInNameOrder(event->mimeData()->urls());
    event->accept();
    if (files.size() <= 1) {
        loadLoop(files.value(0));
        return;
    }
    // Once the drop is over, so that the program the files came from is not kept waiting.
    QPointer<LoadButton> button(this);
    QTimer::singleShot(0, this, [button, files] {
        if (button)
            MultiFileDrop::loadFromButton(button, files);
    });
}
