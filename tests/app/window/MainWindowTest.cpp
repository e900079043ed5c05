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
#include "ui/FocusRingStyle.h"
#include "ui/HeaderControls.h"
#include "ui/HistoryWindow.h"
#include "ui/LPresetAudioWidget.h"
#include "ui/LoopOverviewWidget.h"
#include "ui/MeasureMidi.h"
#include "ui/PlayButton.h"
#include "ui/PresetBox.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace {

// A card image's disk that counts its closes and can fail them.
class ClosingDisk : public WrappedDisk {
  public:
    // The count goes through a reference because the disk itself ends up owned by the looper; the
    // tests read the fixture's own counter instead.
    ClosingDisk(std::unique_ptr<DiskObject> inner, int& closes, bool fail)
        : WrappedDisk(std::move(inner)), closes_(closes), fail_(fail) {}
    void closeDisk() override {
        // Counted before the throw, so a close that fails still counts as one attempt and the
        // failing case can expect 1 as well.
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

    // Declared before the looper so that it is destroyed after it: the looper's disk is opened
    // from this card.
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
    // The History window lists it in the same words, beside its preset named once.
    {
        HistoryWindow history(context.history, *looper, [](int) { return false; });
        ASSERT_GE(history.list->topLevelItemCount(), 1);
        const QTreeWidgetItem* newest = history.list->topLevelItem(0);
        EXPECT_EQ(newest->text(1).toStdString(), "Preset 1 (<b>Taken</b>)");
        EXPECT_EQ(newest->text(2).toStdString(), "Title: Song 1 \u2192 <b>Taken</b>");
    }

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

namespace {

void walkTree(QAccessibleInterface* node, std::set<QWidget*>& seen, int depth = 0) {
    if (!node || depth > 64)
        return;
    if (auto* widget = qobject_cast<QWidget*>(node->object()))
        seen.insert(widget);
    for (int i = 0; i < node->childCount(); ++i)
        walkTree(node->child(i), seen, depth + 1);
}

// What a screen reader finds in the window: every control of the accessibility tree (a
// widget a user works: a button, box, slider, overview, or anything Tab reaches) without a
// name, and every control the window shows that the tree leaves out.
struct TreeFindings {
    int controls = 0;
    std::vector<std::string> unnamed;
    std::vector<std::string> missing;
};

TreeFindings readTree(QWidget& window) {
    std::set<QWidget*> seen;
    walkTree(QAccessible::queryAccessibleInterface(&window), seen);
    TreeFindings found;
    const auto describe = [](QWidget* w) {
        return std::string(w->metaObject()->className()) + " '" + w->objectName().toStdString() +
               "' " + w->accessibleDescription().toStdString();
    };
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        const bool interactive =
            qobject_cast<QAbstractButton*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
            qobject_cast<QAbstractSlider*>(widget) || qobject_cast<QComboBox*>(widget) ||
            qobject_cast<QLineEdit*>(widget) || qobject_cast<LoopOverviewWidget*>(widget) ||
            (widget->focusPolicy() & Qt::TabFocus);
        if (!interactive || !widget->isVisibleTo(&window))
            continue;
        // A box's line edit is the box's own part: the box carries the name.
        if (qobject_cast<QLineEdit*>(widget) &&
            (qobject_cast<QAbstractSpinBox*>(widget->parentWidget()) ||
             qobject_cast<QComboBox*>(widget->parentWidget())))
            continue;
        ++found.controls;
        if (!seen.count(widget)) {
            found.missing.push_back(describe(widget));
            continue;
        }
        // A button's text is its name; other controls are named on purpose (the accessibility
        // interface would otherwise read a spin box's value out as its name).
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        const QString name = widget->accessibleName().isEmpty() && button
                                 ? button->text()
                                 : widget->accessibleName();
        if (name.trimmed().isEmpty())
            found.unnamed.push_back(describe(widget));
    }
    return found;
}

} // namespace

// What a screen reader reads: every control a user can reach in the window has a name, and the
// check finds a control whose name is taken away; the header's buttons are reached by Tab, and
// F1 lists every key, Ctrl+E and Ctrl+Q among them, which tooltips show too.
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
    // The keys without a control of their own are in the window's tooltips.
    for (const char* keys : {"Ctrl+E", "Ctrl+Q"}) {
        const auto widgets = window.findChildren<QWidget*>();
        EXPECT_TRUE(std::any_of(widgets.begin(), widgets.end(), [&](QWidget* w) {
            return w->isVisibleTo(&window) && w->toolTip().contains(QLatin1String(keys));
        })) << keys;
    }

    const TreeFindings found = readTree(window);
    EXPECT_GT(found.controls, 30);
    EXPECT_TRUE(found.missing.empty())
        << found.missing.size() << " not in the tree, first " << found.missing.front();
    EXPECT_TRUE(found.unnamed.empty())
        << found.unnamed.size() << " without a name, first " << found.unnamed.front();
    for (QPushButton* button : window.headerControls->findChildren<QPushButton*>())
        EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus) << button->text().toStdString();

    // The check itself: a control whose name is taken away is found, and only that one.
    PresetBox* panel = window.findChildren<PresetBox*>().front();
    const struct {
        const char* name;
        QWidget* control;
    } unnamedOnes[] = {
        {"measures box", panel->measureMidi->measuresIn},
        {"play button", panel->audioWidget->playLoop1},
        {"overview", panel->findChild<LoopOverviewWidget*>()},
        {"pedal settings button", window.headerControls->pedalSettingsButton},
    };
    for (const auto& c : unnamedOnes) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.control, nullptr);
        const QString name = c.control->accessibleName();
        c.control->setAccessibleName(QString());
        // A button's text would still name it: it goes too.
        auto* button = qobject_cast<QAbstractButton*>(c.control);
        const QString text = button ? button->text() : QString();
        if (button)
            button->setText(QString());
        const TreeFindings without = readTree(window);
        c.control->setAccessibleName(name);
        if (button)
            button->setText(text);
        ASSERT_EQ(without.unnamed.size(), 1u);
        EXPECT_EQ(without.unnamed.front().rfind(c.control->metaObject()->className(), 0), 0u)
            << without.unnamed.front();
    }
}

// The focus ring a keyboard user sees: at least 2 pixels wide, contrasting with what it lies
// on (3:1 at least), on a header button, a panel's box and an overview.
TEST_F(MainWindowTest, TheFocusRingIsTwoPixelsWideAndContrasts) {
    load(3);
    LMainWindow window(context, looper.get());
    FocusRingStyle style(QStyleFactory::create(QStringLiteral("Fusion")));
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    PresetBox* panel = window.findChildren<PresetBox*>().front();
    const auto luminance = [](QRgb c) {
        const auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    const auto contrast = [&](QRgb a, QRgb b) {
        const double la = luminance(a);
        const double lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    const struct {
        const char* name;
        QWidget* control;
    } controls[] = {
        {"header button", window.headerControls->historyButton},
        {"measures box", panel->measureMidi->measuresIn},
        {"overview", panel->findChild<LoopOverviewWidget*>()},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        c.control->setStyle(&style);
        window.setFocus();
        // On what lies behind it in the window, as far as the window shows it (a narrow
        // screen scrolls the row's right end away).
        const QRect shown = c.control->visibleRegion().boundingRect();
        ASSERT_FALSE(shown.isEmpty());
        const QRect place(c.control->mapTo(&window, shown.topLeft()), shown.size());
        const QImage resting = window.grab(place).toImage();
        c.control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(c.control->hasFocus());
        const QImage focused = window.grab(place).toImage();
        c.control->setStyle(nullptr);
        ASSERT_EQ(resting.size(), focused.size());
        const int ratio = static_cast<int>(focused.devicePixelRatio());
        // The widest run of pixels the focus changed to a colour of 3:1 against the one
        // before, within 8 pixels of an edge.
        const auto ringAlong = [&](int x0, int y0, int dx, int dy) {
            int run = 0;
            int widest = 0;
            for (int i = 0; i < 8 * ratio; ++i) {
                const QRgb before = resting.pixel(x0 + dx * i, y0 + dy * i);
                const QRgb after = focused.pixel(x0 + dx * i, y0 + dy * i);
                run = contrast(before, after) >= 3.0 ? run + 1 : 0;
                widest = std::max(widest, run);
            }
            return widest / ratio;
        };
        const int w = focused.width();
        const int h = focused.height();
        struct Edge {
            bool shown;
            std::array<int, 4> from; // x, y, dx, dy
        };
        const Edge edges[] = {
            {shown.left() == 0, {0, h / 2, 1, 0}},
            {shown.right() == c.control->width() - 1, {w - 1, h / 2, -1, 0}},
            {shown.top() == 0, {w / 2, 0, 0, 1}},
            {shown.bottom() == c.control->height() - 1, {w / 2, h - 1, 0, -1}},
        };
        int tested = 0;
        for (const Edge& edge : edges) {
            if (!edge.shown)
                continue;
            ++tested;
            const auto [x, y, dx, dy] = edge.from;
            EXPECT_GE(ringAlong(x, y, dx, dy), 2) << "from " << x << "," << y;
        }
        EXPECT_GE(tested, 3);
    }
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

// The names become test name suffixes, as in
// Ways/MainWindowClose.ClosesTheDiskOnceAndTheWindow/CtrlQ, so they must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(Ways, MainWindowClose,
                         ::testing::Values(CloseCase{"CtrlQ", true, false},
                                           CloseCase{"CloseButton", false, false},
                                           CloseCase{"FailingCloseIsReported", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
