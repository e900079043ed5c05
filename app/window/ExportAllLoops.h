// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

struct EditorContext;
class LooperHW;
class QWidget;

// "Export All Loops…": every recorded loop of the card saved into a folder the user chooses,
// named as the command line's export-all names them. Files of those names already there are
// replaced only once the user agrees to it, asked once for all of them before the first file
// is written; the first failure stops the rest.
namespace ExportAllLoops {

inline const QString TITLE = QStringLiteral("Export All Loops");

// Asks for the folder, then saves into it.
void run(EditorContext& context, QWidget* window, LooperHW& looper);
// Saves into the folder (made if missing); the number of loops saved.
int into(EditorContext& context, LooperHW& looper, const QString& folder);

} // namespace ExportAllLoops
