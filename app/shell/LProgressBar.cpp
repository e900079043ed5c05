// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/LProgressBar.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace LProgressBar {
namespace {

// Keeps a progress dialog alive while the work occupies the GUI thread, by repainting and pumping
// events at each step instead of returning to the event loop. All dialogs pump through the one
// application registered with setEventProcessor; without it, or after it is destroyed,
// processEvents does nothing. A caller sets the title, calls showPainted, then reports with
// setValue and nextTask.
QPointer<QCoreApplication>& processor() {
    static QPointer<QCoreApplication> application;
    return application;
}

} // namespace

void setEventProcessor(QCoreApplication* application) {
    processor() = application;
}

void processEvents() {
    if (processor())
        processor()->processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace LProgressBar

LProgressDialog::LProgressDialog(const QString& text, int minimum, int maximum, int stepCount,
                                 QWidget* parent)
    : QDialog(parent), label(new QLabel(text, this)), steps(stepCount),
      subProgress(new QProgressBar(this)) {
    auto* column = new QVBoxLayout(this);
    column->addWidget(label);
    if (steps > 1) {
        mainProgress = new QProgressBar(this);
        // With 3 steps the bar runs from 0 to 3, and nextTask moves it on by one.
        mainProgress->setRange(0, steps);
        mainProgress->setValue(0);
        column->addWidget(mainProgress);
    }
    subProgress->setRange(minimum, maximum);
    subProgress->setValue(0);
    column->addWidget(subProgress);
    // Never modal: a modal dialog would swallow the clicks that wait for the operation's end.
    setModal(false);
}

void LProgressDialog::setValue(int value) {
    subProgress->setValue(value);
    // repaint draws at once, where update would wait for an event loop that the work is blocking.
    repaint();
    LProgressBar::processEvents();
}

void LProgressDialog::setRange(int minimum, int maximum) {
    subProgress->setRange(minimum, maximum == 0 ? 1 : maximum);
}

void LProgressDialog::nextTask() {
    setValue(0);
    if (mainProgress)
        mainProgress->setValue(mainProgress->value() + 1);
    repaint();
    LProgressBar::processEvents();
}

void LProgressDialog::setLabel(const QString& text) {
    label->setText(text);
}

void LProgressDialog::showPainted() {
    // The title bar is drawn by the window manager in a font of its own; the window's font
    // with room for its buttons is close enough.
    const QFontMetrics metrics(font());
    // A title 200 pixels wide, with characters of 8 and a height of 16, needs 200 + 64 + 48 = 312
    // pixels; max keeps a larger minimum that was set before.
    setMinimumWidth(std::max(minimumWidth(), metrics.horizontalAdvance(windowTitle()) +
                                                 8 * metrics.averageCharWidth() +
                                                 3 * metrics.height()));
    show();
    QElapsedTimer waited;
    waited.start();
    // Exposure is itself reported by an event, so events must be handled while waiting. The limit
    // of one second lets the work go on when the window is never exposed.
    while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < 1000) {
        LProgressBar::processEvents();
        QThread::msleep(5);
    }
    repaint();
    LProgressBar::processEvents();
}
