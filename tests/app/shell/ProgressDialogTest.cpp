// SPDX-License-Identifier: GPL-3.0-or-later
// The progress dialog: its bars, and user input held back while an operation sets values.
#include "app/shell/LProgressBar.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

namespace {

// A transfer's title names the preset and the loop: the dialog is wide enough to show it.
TEST(ProgressDialogTest, ShownWideEnoughForItsTitle) {
    LProgressDialog dialog("Creating Temporary File...", 0, 100, 3);
    const QString title = QStringLiteral("A Rather Long Preset Title: Loop 1");
    dialog.setWindowTitle(title);
    dialog.showPainted();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_GT(dialog.width(), dialog.fontMetrics().horizontalAdvance(title));
    dialog.hide();
}

TEST(ProgressDialogTest, SeveralStepsShowAnOverallBar) {
    LProgressDialog dialog("Creating Temporary File...", 0, 100, 3);
    EXPECT_EQ(dialog.findChildren<QProgressBar*>().size(), 2);
    ASSERT_NE(dialog.mainProgress, nullptr);
    EXPECT_EQ(dialog.label->text(), "Creating Temporary File...");
    dialog.setValue(40);
    dialog.nextTask();
    dialog.setValue(70);
    dialog.nextTask();
    EXPECT_EQ(dialog.mainProgress->value(), 2);
    EXPECT_EQ(dialog.mainProgress->maximum(), 3);
    EXPECT_EQ(dialog.subProgress->value(), 0);
    dialog.setLabel("Loading Audio Onto Looper...");
    EXPECT_EQ(dialog.label->text(), "Loading Audio Onto Looper...");
}

TEST(ProgressDialogTest, OneStepShowsOnlyTheTaskBar) {
    QWidget window;
    LProgressDialog dialog("Saving Audio From Looper...", 0, 10, 1, &window);
    EXPECT_EQ(dialog.findChildren<QProgressBar*>().size(), 1);
    EXPECT_EQ(dialog.mainProgress, nullptr);
    EXPECT_EQ(dialog.parentWidget(), &window);
    EXPECT_FALSE(dialog.isModal());
    dialog.nextTask(); // a misuse, but harmless
    EXPECT_EQ(dialog.subProgress->value(), 0);
}

TEST(ProgressDialogTest, RangeNeverEndsAtZeroAndOutOfRangeValuesAreIgnored) {
    LProgressDialog dialog("Initializing Presets", 0, 16, 1);
    dialog.setRange(0, 0);
    EXPECT_EQ(dialog.subProgress->minimum(), 0);
    EXPECT_EQ(dialog.subProgress->maximum(), 1);
    dialog.setRange(0, 16);
    dialog.setValue(5);
    dialog.setValue(17);
    EXPECT_EQ(dialog.subProgress->value(), 5);
}

// While an operation sets progress values, timers and painting go on, but a click on the main
// window waits until the operation returns to the event loop.
TEST(ProgressDialogTest, ClicksWaitUntilTheOperationEnds) {
    QWidget window;
    auto* button = new QPushButton("Drop Loop 1 Here", &window);
    (new QVBoxLayout(&window))->addWidget(button);
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    bool timerRan = false;

    LProgressDialog dialog("Loading Audio Onto Looper...", 0, 50, 1, &window);
    dialog.show();
    QTimer::singleShot(0, [&] { timerRan = true; });
    for (int value = 0; value <= 50; ++value) {
        if (value == 10) {
            // A click as the window system delivers it, queued while the operation runs.
            QWindow* target = window.windowHandle();
            const QPointF local = button->mapTo(&window, button->rect().center());
            const QPointF global = window.mapToGlobal(local.toPoint());
            QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                target, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
            QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                target, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
        }
        dialog.setValue(value);
    }
    EXPECT_TRUE(timerRan) << "pending non-input events are handled during the operation";
    EXPECT_EQ(clicks, 0) << "the click waits";
    dialog.hide();

    QAbstractEventDispatcher::instance()->wakeUp();
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks == 1; }, 5000));
}

} // namespace
