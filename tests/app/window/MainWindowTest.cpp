// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: one panel per preset from 1 up, the status bar, the error-code popup, and
// the disk closed exactly once when the window closes.
#include "app/shell/EditorContext.h"
#include "app/shell/EditorHistory.h"
#include "app/shell/LController.h"
#include "app/shell/LooperConnection.h"
#include "app/window/LMainWindow.h"
#include "model/Preset.h"
#include "tests/DiskIO/ToldMessages.h"
#include "tests/DiskIO/WrappedDisk.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/HeaderControls.h"
#include "ui/LoopOverviewWidget.h"
#include "ui/PresetBox.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

namespace {

// A card image's disk that counts its closes and can fail them.
class ClosingDisk : public WrappedDisk {
  public:
    ClosingDisk(std::unique_ptr<DiskObject> inner, int& closes, bool fail)
        : WrappedDisk(std::move(inner)), closes_(closes), fail_(fail) {}
    void closeDisk() override {
        ++closes_;
        if (fail_)
            throw std::runtime_error("the device went away");
        WrappedDisk::closeDisk();
    }
    std::string kind() const override { return "ClosingDisk"; }

  private:
    int& closes_;
    bool fail_;
};

class MainWindowTest : public ::testing::Test {
  protected:
    EditorContext& context = EditorContext::application();
    // The model of a card with `presets` presets, made the looper being edited.
    void load(int presets, bool failClose = false, std::uint32_t version = 114) {
        card = std::make_unique<CardImage>(1ull << 30, presets, version);
        nameAllSlots(*card);
        NamedItems superBlock = cardSuperBlock(*card);
        superBlock["ErrorCode"] = 41;
        superBlock["MirrorShuffle"] = 7;
        putSuperBlock(*card, superBlock);
        auto disk = std::make_unique<LooperDisk>(
            std::make_unique<ClosingDisk>(card->openDisk(), closes, failClose));
        ASSERT_TRUE(disk->isFormatted());
        looper = std::make_unique<LooperHW>("Quorvale Looper", std::move(disk));
        connection.looper = looper.get();
    }
    void TearDown() override {
        controller.divertTo(nullptr);
        controller.setMainWindow(nullptr);
        connection.looper = nullptr;
    }
    std::vector<int> panelNumbers(LMainWindow& window) {
        auto* scroll = window.findChild<QScrollArea*>();
        std::vector<int> numbers;
        QLayout* column = scroll->widget()->layout();
        for (int i = 0; i < column->count(); ++i)
            numbers.push_back(
                qobject_cast<PresetBox*>(column->itemAt(i)->widget())->preset->presetNum);
        return numbers;
    }

    std::unique_ptr<CardImage> card;
    std::unique_ptr<LooperHW> looper;
    int closes = 0;
};

TEST_F(MainWindowTest, ShowsOnePanelPerPresetFromOneUpAndTheFirmwareVersion) {
    load(5);
    LMainWindow window(context, looper.get());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(controller.mainWindow, &window);
    EXPECT_EQ(panelNumbers(window), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(window.statusBar()->currentMessage(), "FW Version: 114");
    EXPECT_EQ(window.statusBar()->styleSheet(), "color: white;");
    EXPECT_EQ(window.windowTitle(), "Quorvale 3");
    // The offscreen screen (800 x 600) cannot hold 1010 x 800: the window is fitted onto it.
    const QRect available = window.screen()->availableGeometry();
    if (available.contains(QRect(94, 168, 1022, 838)))
        EXPECT_EQ(window.geometry(), QRect(100, 200, 1010, 800));
    else
        EXPECT_TRUE(available.contains(window.geometry())) << available.width();
    EXPECT_EQ(window.font().family(), "Source Code Pro");
    EXPECT_EQ(window.productLabel->text(), "QUORVALE 3");
    EXPECT_EQ(window.productLabel->font().family(), "Aero");
    EXPECT_EQ(window.productLabel->font().pointSize(), 30);
    EXPECT_EQ(window.logoLabel->pixmap(Qt::ReturnByValue).height(), 50);
    EXPECT_EQ(window.findChild<QScrollArea*>()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

TEST_F(MainWindowTest, ALooperWithOnlyTheBlankCanvasShowsAnEmptyColumn) {
    load(1, false, 7);
    LMainWindow window(context, looper.get());
    EXPECT_TRUE(panelNumbers(window).empty());
    EXPECT_EQ(window.statusBar()->currentMessage(), "FW Version: 7");
}

TEST_F(MainWindowTest, CtrlEShowsTheErrorCodesParentedToTheWindow) {
    load(2);
    LMainWindow window(context, looper.get());
    QApplication::setActiveWindow(&window);
    QString title, text;
    QWidget* parent = nullptr;
    ModalHandler box([&](QWidget* modal) {
        title = modal->windowTitle();
        text = qobject_cast<QMessageBox*>(modal)->text();
        parent = modal->parentWidget();
        modal->close();
    });
    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(box.handled());
    EXPECT_EQ(title, "Error Codes:");
    EXPECT_EQ(text, "The last recorded Error Code was 41.\n\nThe current Mirror Shuffle is 7.");
    EXPECT_EQ(parent, &window);
}

std::vector<std::string> panelTitles(LMainWindow& window) {
    std::vector<std::string> titles;
    QLayout* column = window.findChild<QScrollArea*>()->widget()->layout();
    for (int i = 0; i < column->count(); ++i)
        titles.push_back(
            qobject_cast<PresetBox*>(column->itemAt(i)->widget())->preset->presetTitle);
    return titles;
}

PresetBox* panelOf(LMainWindow& window, int preset) {
    for (PresetBox* box : window.findChildren<PresetBox*>())
        if (box->preset->presetNum == preset)
            return box;
    return nullptr;
}

// Alt+Down and Alt+Up move the focused panel's preset, the focus going with it; Ctrl+C and
// Ctrl+V copy its settings and title onto another, as a fresh load of the card finds them.
TEST_F(MainWindowTest, TheFocusedPanelsPresetMovesAndItsSettingsArePasted) {
    load(5);
    LMainWindow window(context, looper.get());
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const std::vector<std::string> before = panelTitles(window);
    panelOf(window, 1)->setFocus();
    // A move is made once the key's event is handled: the panels are made again for it.
    const auto press = [](Qt::Key key, Qt::KeyboardModifier modifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifier);
        QCoreApplication::sendPostedEvents();
    };
    press(Qt::Key_Down, Qt::AltModifier);
    press(Qt::Key_Down, Qt::AltModifier);
    const std::vector<std::string> moved{before[1], before[2], before[0], before[3]};
    EXPECT_EQ(panelTitles(window), moved);
    EXPECT_EQ(panelNumbers(window), (std::vector<int>{1, 2, 3, 4}));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(panelOf(window, 3)->isAncestorOf(QApplication::focusWidget()) ||
                  QApplication::focusWidget() == panelOf(window, 3),
              true);
    press(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(panelTitles(window),
              (std::vector<std::string>{before[1], before[0], before[2], before[3]}));
    // The focus is on the moved preset's panel, now 2: copy it, paste onto 4.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    panelOf(window, 4)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(panelTitles(window)[3], before[0]);
    auto fresh = std::make_unique<LooperHW>(
        "Quorvale Looper", std::make_unique<LooperDisk>(card->openDisk()), nullptr, true);
    std::vector<std::string> onCard;
    for (std::size_t n = 1; n < fresh->Presets.size(); ++n)
        onCard.push_back(fresh->Presets[n]->presetTitle);
    EXPECT_EQ(onCard, (std::vector<std::string>{before[1], before[0], before[2], before[0]}));
}

// Undo and Redo follow the history: greyed on a fresh card, naming the step after a change;
// Ctrl+Z takes it back with a status line naming it, and with nothing left to undo it says so
// in the status bar instead of a popup.
TEST_F(MainWindowTest, UndoAndRedoFollowTheHistoryAndSayWhatTheyDid) {
    QTemporaryDir data;
    const ScopedEnvironment dataHome("XDG_DATA_HOME", data.path().toStdString());
    load(3);
    std::vector<std::string> told;
    ToldMessages messages(
        [&](const std::string& title, const std::string& text) { told.push_back(title + text); });
    controller.divertTo(&messages);
    LMainWindow window(context, looper.get());
    QApplication::setActiveWindow(&window);
    QPushButton* undo = window.headerControls->undoButton;
    QPushButton* redo = window.headerControls->redoButton;
    const auto tip = [](QPushButton* button) {
        return QTextDocumentFragment::fromHtml(button->toolTip()).toPlainText().toStdString();
    };
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_EQ(tip(undo), "Nothing to undo (Ctrl+Z)");
    EXPECT_EQ(tip(redo), "Nothing to redo (Ctrl+Shift+Z)");

    const std::string before = card->contentHash();
    window.findChild<PresetBox*>()->preset->setPresetTitle("<b>Taken</b>");
    const std::string changed = card->contentHash();
    ASSERT_NE(changed, before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return undo->isEnabled(); }));
    // The step names what the user typed, shown as text and not as markup.
    EXPECT_EQ(tip(undo), "Undo Title: Song 1 \u2192 <b>Taken</b> (Ctrl+Z)");
    EXPECT_FALSE(redo->isEnabled());

    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(card->contentHash(), before);
    EXPECT_EQ(window.statusBar()->currentMessage().toStdString(),
              "Undone: Title: Song 1 \u2192 <b>Taken</b>");
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
    EXPECT_EQ(tip(redo), "Redo Title: Song 1 \u2192 <b>Taken</b> (Ctrl+Shift+Z)");

    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window.statusBar()->currentMessage(), "Nothing to undo");
    EXPECT_EQ(card->contentHash(), before);

    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(card->contentHash(), changed);
    EXPECT_EQ(window.statusBar()->currentMessage().toStdString(),
              "Redone: Title: Song 1 \u2192 <b>Taken</b>");
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_TRUE(told.empty()) << told.front();
    context.history.setEditor(nullptr);
}

// What a screen reader reads: every control a user can reach in the window has a name; the
// header's buttons are reached by Tab, and F1 lists every key, Ctrl+E and Ctrl+Q among them.
TEST_F(MainWindowTest, EveryControlHasAnAccessibleNameAndF1ListsTheKeys) {
    load(3);
    std::vector<std::string> told;
    ToldMessages messages([&](const std::string& title, const std::string& text) {
        told.push_back(title + "\n" + text);
    });
    controller.divertTo(&messages);
    LMainWindow window(context, looper.get());
    QApplication::setActiveWindow(&window);
    QTest::keyClick(&window, Qt::Key_F1);
    ASSERT_EQ(told.size(), 1u);
    for (const char* keys : {"Keyboard Shortcuts\n", "Ctrl+R ", "Ctrl+E ", "Ctrl+Q ", "Ctrl+Z "})
        EXPECT_NE(told.front().find(keys), std::string::npos) << keys << " in " << told.front();
    std::vector<std::string> unnamed;
    int controls = 0;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        const bool interactive =
            qobject_cast<QAbstractButton*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
            qobject_cast<QAbstractSlider*>(widget) || qobject_cast<LoopOverviewWidget*>(widget);
        if (!interactive || !widget->isVisibleTo(&window))
            continue;
        ++controls;
        // A button's text is its name; other controls are named on purpose (the accessibility
        // interface would otherwise read a spin box's value out as its name).
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        const QString name = widget->accessibleName().isEmpty() && button
                                 ? button->text()
                                 : widget->accessibleName();
        if (name.trimmed().isEmpty())
            unnamed.push_back(std::string(widget->metaObject()->className()) + " '" +
                              widget->objectName().toStdString() + "'");
    }
    EXPECT_GT(controls, 20);
    EXPECT_TRUE(unnamed.empty()) << unnamed.size() << " without a name, first " << unnamed.front();
    for (QPushButton* button : window.headerControls->findChildren<QPushButton*>())
        EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus) << button->text().toStdString();
}

struct CloseCase {
    const char* name;
    bool byShortcut;
    bool failClose;
};

// Test names show the case name only.
void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.name;
}

class MainWindowClose : public MainWindowTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(MainWindowClose, ClosesTheDiskOnceAndTheWindow) {
    load(2, GetParam().failClose);
    std::vector<QString> popups;
    ToldMessages told([&](const std::string& title, const std::string&) {
        popups.push_back(QString::fromStdString(title));
    });
    controller.divertTo(&told);
    LMainWindow window(context, looper.get());
    QApplication::setActiveWindow(&window);
    if (GetParam().byShortcut)
        QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    else
        window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(closes, 1);
    window.close();
    EXPECT_EQ(closes, 1) << "the disk is closed once";
    if (GetParam().failClose)
        EXPECT_EQ(popups, std::vector<QString>{"Problem Closing Looper"});
    else
        EXPECT_TRUE(popups.empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, MainWindowClose,
                         ::testing::Values(CloseCase{"CtrlQ", true, false},
                                           CloseCase{"CloseButton", false, false},
                                           CloseCase{"FailingCloseIsReported", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
