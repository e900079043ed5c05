// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

// The open and save dialogs of the loop audio controls. Both list audio files (any file on
// request) and open in the folder the user last chose a file in during this run.
namespace AudioFileDialogs {

// The chosen path, or an empty one on cancel.
QString openAudio(QWidget* parent, const QString& caption, const QString& filter);
QString saveAudio(QWidget* parent, const QString& caption, const QString& proposedName,
                  const QString& filter);
// The folder the next dialog opens in (empty: the dialog's own default).
QString lastFolder();

} // namespace AudioFileDialogs
