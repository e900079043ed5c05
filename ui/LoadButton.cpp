#include "ui/LoadButton.h"

#include "app/shell/LooperConnection.h"
#include "audio/AudioImport.h"
#include "model/Preset.h"
#include "ui/VolumeDialog.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QSlider>

LoadButton::LoadButton(Preset* preset, int loopNum, const QString& text, QWidget* parent)
    : QPushButton(text, parent), preset(preset), loopNum(loopNum) {
    setAcceptDrops(true);
    connect(this, &QPushButton::clicked, this, &LoadButton::loadWithQfileDialog);
}

void LoadButton::loadWithQfileDialog() {
    loadLoop(QFileDialog::getOpenFileName(this, QStringLiteral("Load Loop %1 Audio").arg(loopNum),
                                          QString(), connection.supportedAudio));
}

void LoadButton::loadLoop(const QString& path) {
    if (path.isEmpty())
        return;
    VolumeDialog dialog;
    dialog.move(mapToGlobal(pos()));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int position = dialog.volSld->value();
    // Position 0 would be silence (and an infinite gain); it loads at 1e-7 instead.
    const double volume = (position == 0 ? 1e-05 : position) / 100.0;
    connection.loadAudioToSlot(preset->presetNum, loopNum, path, preset->split, volume);
    // The import has returned, whatever its outcome (a failure it handled may have changed the
    // model too): the buttons follow. Only an error escaping the import skips this.
    emit accessed();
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
    const QList<QUrl> urls = event->mimeData()->urls();
    const QString path = urls.isEmpty() ? QString() : urls.first().toLocalFile();
    loadLoop(path);
    event->accept();
}
