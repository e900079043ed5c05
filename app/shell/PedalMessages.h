// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>

// Texts of backing the whole pedal up and restoring it from the window, each once.
namespace PedalMessages {

inline const QString BACK_UP_TITLE = QStringLiteral("Back Up Pedal");
inline const QString RESTORE_TITLE = QStringLiteral("Restore Pedal");
inline const QString BACKED_UP_TITLE = QStringLiteral("Pedal Backed Up");
inline const QString RESTORED_TITLE = QStringLiteral("Pedal Restored");
inline const QString BACK_UP_FAILED = QStringLiteral("Backup Failed");
inline const QString RESTORE_FAILED = QStringLiteral("Restore Failed");
inline const QString NOTHING_TO_RESTORE = QStringLiteral("Nothing to Restore");

// The file dialogs list backups first, any file on request.
inline const QString BACKUP_FILTER = QStringLiteral("Pedal backups (*.tar.zst);;All files (*)");

// The name the save dialog proposes: the day of the backup in it.
inline QString defaultFileName(const QDate& day) {
    return QStringLiteral("pedal-%1.tar.zst").arg(day.toString(Qt::ISODate));
}

// The word a user and a test look for once every piece was read back and matched.
inline const QString VERIFIED = QStringLiteral("verified");

} // namespace PedalMessages
