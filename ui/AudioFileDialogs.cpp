// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/AudioFileDialogs.h"

#include "app/shell/LProgressBar.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace AudioFileDialogs {
namespace {

QString& folder() {
    static QString last;
    return last;
}

// Keeps the chosen file's folder and lets the closed dialog leave the screen before the
// long work that follows.
QString chosen(const QString& path) {
    if (!path.isEmpty())
        folder() = QFileInfo(path).absolutePath();
    LProgressBar::processEvents();
    return path;
}

} // namespace

QString openAudio(QWidget* parent, const QString& caption, const QString& filter) {
    return chosen(QFileDialog::getOpenFileName(parent, caption, folder(), filter));
}

QString saveAudio(QWidget* parent, const QString& caption, const QString& proposedName,
                  const QString& filter) {
    const QString start = folder().isEmpty() ? proposedName : QDir(folder()).filePath(proposedName);
    return chosen(QFileDialog::getSaveFileName(parent, caption, start, filter));
}

QString lastFolder() {
    return folder();
}

} // namespace AudioFileDialogs
