// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Texts of the editor's history of changes, each once.
namespace HistoryMessages {

inline const QString SNAPSHOT_TITLE = QStringLiteral("Saving Undo Snapshot");
inline const QString NO_SNAPSHOT_TITLE = QStringLiteral("No Snapshot");
inline const QString NO_SNAPSHOT_TEXT = QStringLiteral(
    "Cuebench could not keep a copy of what this change overwrites, so it could not be "
    "undone:\n%1\n\nThe change was not made. Make it anyway? Until Cuebench closes, no change "
    "will keep a snapshot and none can be undone.");
inline const QString GO_ON_WITHOUT = QStringLiteral("Go On Without Undo");
inline const QString NOT_RECORDED_TITLE = QStringLiteral("Change Not Recorded");
inline const QString NOT_RECORDED_TEXT =
    QStringLiteral("The change was made, but it cannot be undone:\n%1");
// The editor gave a change up after waiting for another program (the text says why).
inline const QString BUSY_TITLE = QStringLiteral("Pedal Busy");
inline const QString NO_HISTORY_TITLE = QStringLiteral("No History");

inline const QString UNDO_TITLE = QStringLiteral("Undo");
// The header's tooltips, filled with the step Undo takes back or Redo makes again.
inline const QString UNDO_TIP = QStringLiteral("Undo %1 (Ctrl+Z)");
inline const QString REDO_TIP = QStringLiteral("Redo %1 (Ctrl+Shift+Z)");
inline const QString NOTHING_TO_UNDO = QStringLiteral("Nothing to undo");
inline const QString NOTHING_TO_REDO = QStringLiteral("Nothing to redo");
// The status line after an undo or redo, filled with its step.
inline const QString UNDONE_LINE = QStringLiteral("Undone: %1");
inline const QString REDONE_LINE = QStringLiteral("Redone: %1");
inline const QString REDO_TITLE = QStringLiteral("Redo");
inline const QString UNDO_FAILED = QStringLiteral("Undo Failed");
inline const QString REDO_FAILED = QStringLiteral("Redo Failed");
// Filled with the step and the pieces it would also take back, one per line: an undo keeps
// what it overwrites, so the redo after it brings that back.
inline const QString UNDO_CHANGED_SINCE_TEXT = QStringLiteral(
    "Undo \"%1\"?\n\nThe pedal changed since this step. Going on also takes back:\n  %2\n\n"
    "Redo (Ctrl+Shift+Z) brings it back.");
// Filled with the step and the pieces that would be lost, one per line: a redo keeps nothing
// of what it overwrites.
inline const QString REDO_CHANGED_SINCE_TEXT = QStringLiteral(
    "Redo \"%1\"?\n\nThe pedal changed since this step undone. Going on also loses:\n  %2");
inline const QString UNDO_ANYWAY = QStringLiteral("Undo Anyway");
inline const QString REDO_ANYWAY = QStringLiteral("Redo Anyway");

// Under the erase question while the safety net is on.
// A change that failed part way on a card that went away before it could be put back.
inline const QString PUT_BACK_TITLE = QStringLiteral("Finish Putting Back");
// Filled with the step's description.
inline const QString PUT_BACK_TEXT = QStringLiteral(
    "Finish putting back the card as it was before \u201c%1\u201d? That change failed part way "
    "while the card went away, and the card's history keeps what it overwrote.");
inline const QString PUT_BACK = QStringLiteral("Put Back");
inline const QString PUT_BACK_FAILED = QStringLiteral("Putting Back Failed");

inline const QString ERASE_UNDO_HINT = QStringLiteral("Ctrl+Z takes it back.");
// Under the question before a loop's audio is replaced while the safety net is on.
inline const QString REPLACE_UNDO_HINT = QStringLiteral("Ctrl+Z brings it back.");
// Under the restore's question while the safety net is on.
inline const QString RESTORE_UNDO_HINT =
    QStringLiteral("Ctrl+Z puts back what the pedal holds there now.");

} // namespace HistoryMessages
