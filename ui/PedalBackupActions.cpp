// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PedalBackupActions.h"

#include "app/shell/LProgressBar.h"
#include "app/shell/PedalMessages.h"

#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

using namespace PedalMessages;

namespace PedalBackupActions {
namespace {

// The folder of the last backup chosen in this run, else the home folder.
QString& folder() {
    static QString last = QDir::homePath();
    return last;
}

// Keeps the chosen file's folder and lets the closed dialog leave the screen before the work.
QString chosen(const QString& path) {
    if (!path.isEmpty())
        folder() = QFileInfo(path).absolutePath();
    LProgressBar::processEvents();
    return path;
}

} // namespace

bool backUp(QWidget* parent) {
    const QString proposed = QDir(folder()).filePath(defaultFileName(QDate::currentDate()));
    const QString path =
        chosen(QFileDialog::getSaveFileName(parent, BACK_UP_TITLE, proposed, BACKUP_FILTER));
    return !path.isEmpty() && PedalBackup::backUp(path);
}

PedalBackup::RestoreOutcome restore(QWidget* parent, const PedalBackup::AfterWrite& afterWrite) {
    const QString path =
        chosen(QFileDialog::getOpenFileName(parent, RESTORE_TITLE, folder(), BACKUP_FILTER));
    if (path.isEmpty())
        return PedalBackup::RestoreOutcome::NotRestored;
    return PedalBackup::restore(path, afterWrite);
}

} // namespace PedalBackupActions
