// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "history/History.h"

#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

class EditorHistory;
class LooperHW;
class QLabel;
class QPushButton;
class QTreeWidget;

// "History": the card's steps, newest first (time, preset, what changed), the room the
// history takes against its limit, and a button that restores the pedal to what it held
// before the chosen step.
class HistoryWindow : public QDialog {
    Q_OBJECT

  public:
    // Undoes the step with this id (asking first when needed); true when the card was written.
    using Restore = std::function<bool(int id)>;
    HistoryWindow(EditorHistory& history, const LooperHW& looper, Restore restore,
                  QWidget* parent = nullptr);

    // Lists the history afresh.
    void showSteps();

    QTreeWidget* list;
    QLabel* room;
    QPushButton* restoreButton;
    QPushButton* closeButton;

  private:
    std::optional<int> chosenStep() const;
    QString presetName(int preset) const;

    EditorHistory& history_;
    const LooperHW& looper_;
    Restore restore_;
};
