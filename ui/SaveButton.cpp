// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SaveButton.h"

#include "DiskIO/system/Platform.h"
#include "app/shell/EditorContext.h"
#include "app/shell/LController.h"
#include "app/shell/LooperConnection.h"
#include "audio/AudioMessages.h"
#include "model/Preset.h"
#include "ui/AudioFileDialogs.h"
#include "ui/LoopDragData.h"
#include "ui/SaveMimeData.h"

#include <QDir>
#include <QDrag>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QUrl>

SaveButton::SaveButton(EditorContext& context, Preset* preset, int loopNum, const QString& text,
                       QWidget* parent)
    : QPushButton(text, parent), context(context), preset(preset), loopNum(loopNum) {
    // A mouse press starts a drag and never clicks: a click comes from the keyboard (Space).
    connect(this, &QPushButton::clicked, this, &SaveButton::saveWithQFileDialog);
}

void SaveButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        saveWithQFileDialog();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void SaveButton::mousePressEvent(QMouseEvent* event) {
    ret_data_count = 0;
    const QString filename =
        QDir(context.connection.tmpdir)
            .filePath(QString::fromStdString(preset->getLoopFileName(loopNum)));
    // The URL points to an existing file from the start; the loop is written into it later.
    QFile placeholder(filename);
    if (!placeholder.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        context.controller.createPopup(AudioMessages::AUDIO_SAVE_ERROR,
                                       AudioMessages::SAVE_FAILED +
                                           QDir::toNativeSeparators(filename) + ": " +
                                           placeholder.errorString());
        return;
    }
    placeholder.close();
    auto* payload = new SaveMimeData;
    payload->setUrls({QUrl::fromLocalFile(filename)});
    LoopDragData::put(*payload, *preset, loopNum);
    // Qt deletes the drag (and its payload) once the drop target is done with it, which can be
    // after exec has returned.
    auto* drag = new QDrag(this);
    drag->setMimeData(payload);
    drag->setHotSpot(event->pos() - pos());
    QPointer<SaveButton> self(this);
    payload->add_callback([self, filename] {
        if (self)
            self->saveLoop(filename);
    });

    QPushButton::mousePressEvent(event);
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    if (action == Qt::CopyAction || action == Qt::MoveAction) {
        if (!Platform::isMacOS())
            QPushButton::mousePressEvent(event);
        releaseWithoutClick();
        event->accept();
    } else {
        // A plain click, or a drop nobody took.
        releaseWithoutClick();
        saveWithQFileDialog();
        event->ignore();
    }
}

void SaveButton::releaseWithoutClick() {
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-1, -1), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QPushButton::mouseReleaseEvent(&release);
}

void SaveButton::saveWithQFileDialog() {
    saveLoop(AudioFileDialogs::saveAudio(this, QStringLiteral("Save Loop %1 Audio").arg(loopNum),
                                         QString::fromStdString(preset->getLoopFileName(loopNum)),
                                         context.connection.supportedAudio));
}

void SaveButton::saveLoop(const QString& path) {
    if (path.isEmpty())
        return;
    context.connection.saveAudioFromSlot(preset->presetNum, loopNum, path);
}
