// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QPushButton;
struct NextSteps;

// The safety net's controls in the free space of the window's header: undo and redo of the
// last change to a preset, the history of changes, backing the whole pedal up and
// restoring it, and the pedal's own settings. The window connects them and gives them their
// shortcuts.
class HeaderControls : public QWidget {
    Q_OBJECT

  public:
    explicit HeaderControls(QWidget* parent = nullptr);

    // Undo and Redo greyed when there is nothing to take back or make again (or the card takes
    // no change), their tooltips naming the step ("Undo Load take.wav into loop 1 (Ctrl+Z)").
    void showSteps(const NextSteps& next, bool writable);

    QPushButton* undoButton;
    QPushButton* redoButton;
    QPushButton* historyButton;
    QPushButton* backUpButton;
    QPushButton* restoreButton;
    QPushButton* pedalSettingsButton;
};
