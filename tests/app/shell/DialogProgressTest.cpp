// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's progress as a backup, a restore or an undo uses it: its steps held in one
// dialog, which a step too small to be worth showing does not bring up.
#include "app/shell/DialogProgress.h"

#include "app/shell/LProgressBar.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

TEST(DialogProgressTest, HeldStepsShareOneDialogUntilReleased) {
    QWidget window;
    DialogProgress progress(&window, QStringLiteral("Undo"), 2048);
    progress.hold(1);

    progress.start({}, "Checking the backup", 0, 2047);
    EXPECT_EQ(progress.dialog(), nullptr) << "a step below shownFrom shows nothing";
    progress.finish();

    progress.start({}, "Restoring", 0, 4096);
    LProgressDialog* shown = progress.dialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle(), "Undo");
    EXPECT_EQ(shown->parentWidget(), &window);
    EXPECT_EQ(shown->mainProgress, nullptr) << "one task: no upper bar";
    progress.finish();
    EXPECT_EQ(progress.dialog(), shown) << "a step's finish leaves the dialog up";

    progress.start({}, "Comparing", 0, 16);
    EXPECT_EQ(progress.dialog(), shown) << "a small step goes on in the dialog shown";
    EXPECT_EQ(shown->label->text(), "Comparing");
    progress.finish();

    progress.release();
    EXPECT_EQ(progress.dialog(), nullptr);
}

} // namespace
