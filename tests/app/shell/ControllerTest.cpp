// SPDX-License-Identifier: GPL-3.0-or-later
// The controller: warning popups (a real message box, or the sink), the model's failed
// commits routed to it, erasing a preset's audio on a card, and ending the program.
#include "app/shell/LController.h"
#include "model/ModelPopup.h"
#include "model/Preset.h"
#include "tests/DiskIO/ToldMessages.h"
#include "tests/app/shell/ModalAnswerer.h"
#include "tests/model/ModelTestSupport.h"

#include <QAbstractButton>
#include <QMainWindow>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Checks what the shared controller shows and does. The box tests install a handler before the
// call that opens a box, since that call returns only when the box is closed, and then assert on
// what the handler copied out. The card tests divert popups into a list and compare it with the
// card image and the loaded model. The controller outlives each test, so a main window or popup
// sink set on it is taken back before its owner is destroyed.
struct SeenBox {
    QString title, text;
    QWidget* parent = nullptr;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

SeenBox popupAndAnswer(const QString& title, const QString& text) {
    SeenBox seen;
    // The properties are copied inside the handler because the box reference is not to be used
    // once the box has closed.
    ModalAnswerer answerer([&](QMessageBox& box) {
        seen = {box.windowTitle(), box.text(), box.parentWidget(), box.icon(),
                box.standardButtons()};
    });
    controller.createPopup(title, text);
    EXPECT_TRUE(answerer.answered());
    return seen;
}

TEST(ControllerTest, PopupIsAModalWarningWithOneOkButton) {
    const SeenBox before =
        popupAndAnswer("Audio Load Error", "Attempted to write too large of a file.");
    EXPECT_EQ(before.title, "Audio Load Error");
    EXPECT_EQ(before.text, "Attempted to write too large of a file.");
    EXPECT_EQ(before.parent, nullptr) << "no main window yet";
    EXPECT_EQ(before.icon, QMessageBox::Warning);
    EXPECT_EQ(before.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    QMainWindow window;
    controller.setMainWindow(&window);
    const SeenBox after = popupAndAnswer("No Looper", "text");
    // The window lives on this stack frame, so the controller must drop its pointer before the
    // test returns.
    controller.setMainWindow(nullptr);
    EXPECT_EQ(after.parent, &window);
}

// A long message of a program (the converter's) keeps its first line in the box; the whole of
// it is under "Show Details".
TEST(ControllerTest, DetailsGoUnderShowDetails) {
    QString text, details;
    ModalAnswerer answerer([&](QMessageBox& box) {
        text = box.text();
        details = box.detailedText();
    });
    controller.warning("Load Audio Error",
                       "This file could not be read as audio:", "first\nsecond\nthird");
    EXPECT_TRUE(answerer.answered());
    EXPECT_EQ(text, "This file could not be read as audio:\nfirst");
    EXPECT_EQ(details, "first\nsecond\nthird");
}

// A question goes on only with the named button: Return and Escape keep things as they are.
TEST(ControllerTest, AQuestionGoesOnOnlyWithItsNamedButton) {
    for (const bool pressYes : {true, false}) {
        QStringList buttons;
        QMessageBox::StandardButton escape = QMessageBox::NoButton;
        ModalHandler handler([&](QWidget* widget) {
            auto& box = *qobject_cast<QMessageBox*>(widget);
            QAbstractButton* named = nullptr;
            for (QAbstractButton* b : box.buttons()) {
                buttons << b->text();
                if (b->text() == "Undo Anyway")
                    named = b;
            }
            escape = box.standardButton(box.escapeButton());
            EXPECT_EQ(static_cast<QAbstractButton*>(box.defaultButton()), box.escapeButton());
            EXPECT_EQ(box.font().family(), "Source Code Pro");
            // A failed ASSERT returns from this lambda alone, leaving the box unclicked and open
            // for the watchdog to close.
            ASSERT_NE(named, nullptr);
            if (pressYes)
                named->click();
            else
                box.defaultButton()->click();
        });
        EXPECT_EQ(controller.ask("Undo", "Go on?", "Undo Anyway", "Cancel"), pressYes);
        EXPECT_TRUE(handler.handled());
        EXPECT_TRUE(buttons.contains("Undo Anyway")) << buttons.join(',').toStdString();
        EXPECT_EQ(escape, QMessageBox::Cancel);
    }
}

class ControllerCardTest : public ::testing::Test {
  protected:
    // The suffix keeps the shift in 64 bits: 2 << 30 is 2147483648, one more than a 32-bit int
    // holds. The body runs after the members are built, so the sink is ready when its address is
    // handed over.
    ControllerCardTest() : card(2ull << 30, 4) {
        nameAllSlots(card);
        controller.divertTo(&told);
    }
    // Runs before the members are destroyed, so the controller is not left pointing at a dead
    // sink.
    ~ControllerCardTest() override { controller.divertTo(nullptr); }

    CardImage card;
    std::shared_ptr<WriteLog> log = std::make_shared<WriteLog>();
    std::vector<std::pair<QString, QString>> popups;
    ToldMessages told{[this](const std::string& title, const std::string& text) {
        popups.emplace_back(QString::fromStdString(title), QString::fromStdString(text));
    }};
};

// Failures in a row give one popup; the preset goes back to what the card holds.
TEST_F(ControllerCardTest, ModelFailuresArePoppedUpByTheControllerOncePerBurst) {
    auto looper = loadLooper(card, log);
    // Closes a burst that loading may have begun, so the first failure below is reported.
    ModelPopup::endBurst();
    log->failWrites = true;
    looper->Presets[1]->setSplit(true);
    looper->setMix(1);
    const QString reconnect = "Close the Application and then Reconnect Looper via USB";
    EXPECT_EQ(popups, (std::vector<std::pair<QString, QString>>{{"No Looper", reconnect}}));
    EXPECT_FALSE(looper->Presets[1]->split);
    popups.clear();
    ModelPopup::endBurst();
    // Writes still fail here. The setMix failure that was silent above now brings its own title,
    // which shows that the burst had held it back.
    looper->setMix(0);
    EXPECT_EQ(popups,
              (std::vector<std::pair<QString, QString>>{{"Problem Saving Settings", reconnect}}));
}

TEST_F(ControllerCardTest, EraseAudioResetsVarispeed) {
    // The header is prepared on the card before loading, so the model starts from a recorded loop
    // with notes 10 and 12.
    NamedItems h = cardSlotHeader(card, 3);
    h["Flags"].bits().set("AudioRec", 1);
    h["Loop"][0]["BasePosition"] = 1;
    h["VarispeedSettingsValid"] = 1;
    h["VarispeedNote1"] = 10;
    h["VarispeedNote2"] = 12;
    putSlotHeader(card, 3, h);
    auto looper = loadLooper(card, log);
    Preset& preset = *looper->Presets[3];
    controller.eraseAudio(preset);

    // Read afresh from the card, so these checks cover what was written and not just the model:
    // notes 10 and 12 both become 24, and the valid flag goes from 1 to 0.
    h = cardSlotHeader(card, 3);
    EXPECT_EQ(h["Flags"].bits().get("AudioRec"), 0);
    EXPECT_EQ(h["VarispeedNote1"].toInt(), 24);
    EXPECT_EQ(h["VarispeedNote2"].toInt(), 24);
    EXPECT_EQ(h["VarispeedSettingsValid"].toInt(), 0);
    EXPECT_EQ(preset.getVarispeedNote(), 24);
    EXPECT_FALSE(preset.loopRec[0]);
    EXPECT_TRUE(popups.empty());
}

TEST(ControllerTest, ExitApplicationEndsTheProcessWithStatusZero) {
    // The call runs in a child process, so the test program survives it; the empty pattern accepts
    // whatever is written to standard error.
    EXPECT_EXIT(controller.exitApplication(), ::testing::ExitedWithCode(0), "");
}

} // namespace
