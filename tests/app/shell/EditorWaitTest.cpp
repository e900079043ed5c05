// SPDX-License-Identifier: GPL-3.0-or-later
// The editor waiting for another program's lock on the card: the waiting text with Cancel after
// a second, a Cancel that ends the wait without a word, and a wait of 30 s given up with a
// warning that says why.
#include "app/shell/EditorHistory.h"
#include "app/shell/HistoryMessages.h"
#include "tests/app/shell/ModalAnswerer.h"

#include <QApplication>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <chrono>
#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

QProgressDialog* waitingDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QProgressDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

TEST(EditorWait, ShowsTheWaitAfterASecondAndEndsItOnCancelWithoutAWord) {
    EditorHistory waits;
    EXPECT_TRUE(waits.keepWaiting(milliseconds(500)));
    EXPECT_EQ(waitingDialog(), nullptr) << "a short wait shows nothing";
    EXPECT_TRUE(waits.keepWaiting(seconds(1)));
    QProgressDialog* dialog = waitingDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->labelText(), QString::fromUtf8(WAITING_FOR_CARD));
    QPushButton* cancel = dialog->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");
    cancel->click();
    // No warning follows: one would hold this call in its own event loop, unanswered.
    EXPECT_FALSE(waits.keepWaiting(seconds(2)));
    waits.doneWaiting();
    EXPECT_EQ(waitingDialog(), nullptr);
}

TEST(EditorWait, AWaitOfThirtySecondsIsGivenUpAndSaysWhy) {
    EditorHistory waits;
    ASSERT_TRUE(waits.keepWaiting(seconds(29)));
    QString title, text;
    ModalAnswerer answerer([&](QMessageBox& box) {
        title = box.windowTitle();
        text = box.text();
    });
    EXPECT_FALSE(waits.keepWaiting(seconds(30)));
    ASSERT_TRUE(answerer.answered());
    EXPECT_EQ(title, HistoryMessages::BUSY_TITLE);
    EXPECT_EQ(text, QString::fromUtf8(GAVE_UP_WAITING));
    EXPECT_EQ(waitingDialog(), nullptr) << "the waiting text is gone before the warning";
    waits.doneWaiting();
}

} // namespace
