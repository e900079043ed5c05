// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QCoreApplication;
class QLabel;
class QProgressBar;

// The progress of a long operation that runs on the GUI thread: a label, an overall bar of
// finished tasks (only when there are several) and the bar of the task under way. Setting a
// value keeps the windows painted without delivering user input to them.
class LProgressDialog : public QDialog {
    Q_OBJECT

  public:
    LProgressDialog(const QString& text, int minimum, int maximum, int steps,
                    QWidget* parent = nullptr);

    void setValue(int value);
    // A maximum of 0 becomes 1, so that the bar never shows a busy indicator.
    void setRange(int minimum, int maximum);
    void nextTask();
    void setLabel(const QString& text);
    // Shows the dialog wide enough for its title and has it drawn before the caller's work
    // goes on (a window the server has not yet shown would stay blank until the first value).
    void showPainted();

    QLabel* label;
    const int steps;
    QProgressBar* mainProgress = nullptr; // only when steps > 1
    QProgressBar* subProgress;
};

// The module's event processing, shared by every dialog.
namespace LProgressBar {

void setEventProcessor(QCoreApplication* application);
// Has the registered application handle its pending events, leaving out mouse and keyboard
// input, which waits until the operation returns to the event loop.
void processEvents();

} // namespace LProgressBar
