// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// Every key the editor's window answers to, as F1 lists them.
namespace KeyboardShortcuts {

inline const QString TITLE = QStringLiteral("Keyboard Shortcuts");
// Shown at the right of the status bar, so that the list itself can be found.
inline const QString HINT = QStringLiteral("F1: Keyboard Shortcuts");

struct Entry {
    const char* keys;
    const char* what;
};
inline constexpr Entry ENTRIES[] = {
    {"Ctrl+Z", "Undo the last change"},
    {"Ctrl+Shift+Z", "Redo the change undone last"},
    {"Ctrl+H", "History"},
    {"Ctrl+B", "Back Up Pedal\u2026"},
    {"Ctrl+R", "Restore Pedal\u2026"},
    {"Ctrl+,", "Pedal Settings"},
    {"F2", "Rename the preset whose panel holds the focus"},
    {"Alt+Up, Alt+Down", "Move the focused panel's preset up or down"},
    {"Ctrl+C, Ctrl+V", "Copy the focused preset's settings, paste them onto another"},
    {"Ctrl+Shift+V", "Paste the copied preset whole: settings, title and both loops"},
    {"Ctrl+C, Ctrl+X on Drag Me",
     "Take its loop to copy or move; Ctrl+V on a Drop Loop button puts it there"},
    {"Menu, Shift+F10", "The focused panel's menu: Move To\u2026, Swap With\u2026 and more"},
    {"Ctrl+Shift+E", "Export All Loops\u2026"},
    {"Ctrl+E", "The last error code and mirror shuffle"},
    {"Ctrl+Q", "Quit"},
    {"Tab, Shift+Tab", "The next or previous control"},
    {"F1", "This list"},
};

inline QString line(const Entry& entry) {
    return QStringLiteral("%1 \u2014 %2")
        .arg(QString::fromUtf8(entry.keys), QString::fromUtf8(entry.what));
}

inline QString list() {
    QStringList lines;
    for (const Entry& entry : ENTRIES)
        // No columns: the message box's face may be proportional.
        lines << line(entry);
    return lines.join('\n');
}

// The list's line for these keys, as a tooltip shows it.
inline QString tip(const char* keys) {
    for (const Entry& entry : ENTRIES)
        if (QLatin1String(entry.keys) == QLatin1String(keys))
            return line(entry);
    return {};
}

} // namespace KeyboardShortcuts
