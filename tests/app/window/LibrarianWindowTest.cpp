// SPDX-License-Identifier: GPL-3.0-or-later
// The librarian's gestures in the main window, offscreen: a panel dragged by its title (a
// move, a swap with Shift, a press too short to drag, Escape), a loop and a whole preset
// copied from the keyboard, and every loop exported into a folder. Each write ends with the
// card's bytes as the same model operation on a copy of the card gives them.
#include "app/shell/EditorContext.h"
#include "app/shell/LController.h"
#include "app/shell/LooperConnection.h"
#include "app/window/ExportAllLoops.h"
#include "app/window/LMainWindow.h"
#include "app/window/LoopDrop.h"
#include "app/window/PanelDrag.h"
#include "app/window/PanelDropMark.h"
#include "app/window/PresetFileActions.h"
#include "model/LoopCopy.h"
#include "model/Preset.h"
#include "model/PresetOrder.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/LPresetAudioWidget.h"
#include "ui/LoadButton.h"
#include "ui/LoopDragData.h"
#include "ui/MousePressed.h"
#include "ui/PresetBox.h"
#include "ui/PresetTitleEdit.h"
#include "ui/SaveButton.h"
#include "ui/SaveMimeData.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStatusBar>
#include <QTest>
#include <QUrl>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LibrarianWindowTest : public EditorTest {
  protected:
    LibrarianWindowTest() : EditorTest(6) {}

    void open() {
        window = std::make_unique<LMainWindow>(context, looper.get());
        window->resize(1010, 800);
        QApplication::setActiveWindow(window.get());
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        window.reset();
        controller.setMainWindow(nullptr);
        EditorTest::TearDown();
    }
    PresetBox* panel(int preset) const {
        for (PresetBox* box : window->findChildren<PresetBox*>())
            if (box->preset->presetNum == preset)
                return box;
        return nullptr;
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> all;
        for (std::size_t n = 1; n < looper->Presets.size(); ++n)
            all.push_back(looper->Presets[n]->presetTitle);
        return all;
    }
    // The card's hash once `operation` has run on a copy of it, in a model of its own.
    std::string expectedHash(const std::function<void(LooperHW&)>& operation) {
        const fs::path copy = tmp / "expected.img";
        fs::remove(copy);
        const std::string command =
            "cp --sparse=always '" + card.path() + "' '" + copy.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        {
            LooperHW other("Quorvale Looper",
                           std::make_unique<LooperDisk>(PhysicalDisk::openImage(copy.string())));
            operation(other);
        }
        const std::string hash = CardImage::contentHashOf(copy.string());
        fs::remove(copy);
        return hash;
    }
    void send(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, at, to->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          modifiers);
        QApplication::sendEvent(to, &event);
    }
    // Presses on preset `from`'s title and moves in steps to the middle of `to`'s panel;
    // the button stays down.
    void dragTitle(int from, int to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QGroupBox* group = panel(from)->group;
        const QPoint start = panel(from)->titleEdit->titleArea().center();
        send(group, QEvent::MouseButtonPress, start, Qt::LeftButton, modifiers);
        const QPoint end = group->mapFromGlobal(panel(to)->mapToGlobal(panel(to)->rect().center()));
        for (int step = 1; step <= 8; ++step)
            send(group, QEvent::MouseMove, start + (end - start) * step / 8, Qt::LeftButton,
                 modifiers);
    }
    void release(int from, int to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QGroupBox* group = panel(from)->group;
        send(group, QEvent::MouseButtonRelease,
             group->mapFromGlobal(panel(to)->mapToGlobal(panel(to)->rect().center())), Qt::NoButton,
             modifiers);
        // The panels are made again once the release is handled.
        QCoreApplication::sendPostedEvents();
    }
    PanelDropMark* mark() const { return window->findChild<PanelDropMark*>(); }
    void key(QWidget* to, Qt::Key k, Qt::KeyboardModifiers modifiers) {
        to->setFocus();
        QTest::keyClick(to, k, modifiers);
        QCoreApplication::sendPostedEvents();
    }
    void record(int preset, int loop, int frames) {
        ASSERT_EQ(connection.loadAudioToSlot(
                      preset, loop, QString::fromStdString(wavFile("in.wav", frames)), false),
                  TransferOutcome::Done);
    }

    std::unique_ptr<LMainWindow> window;
};

// Answers the next question box with its Yes (or its No), keeping its title.
ModalHandler answerQuestion(bool yes, QString* title) {
    return ModalHandler(
        [yes, title](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            *title = box->windowTitle();
            for (QAbstractButton* button : box->buttons()) {
                const auto role = box->buttonRole(button);
                if (yes && (role == QMessageBox::YesRole || role == QMessageBox::AcceptRole))
                    return button->click();
            }
            box->close(); // its escape button: the No
        },
        [](QWidget* modal) { return qobject_cast<QMessageBox*>(modal) != nullptr; });
}

struct TitleDragCase {
    const char* name;
    int from;
    int to;
    bool swap;
};

void PrintTo(const TitleDragCase& c, std::ostream* os) {
    *os << c.name;
}

class TitleDrag : public LibrarianWindowTest,
                  public ::testing::WithParamInterface<TitleDragCase> {};

// While the drag is on, the drop place is marked (a bar for a move, a frame for a swap) and
// the status line says what the release does; the release writes the slot table as the
// model's move or swap does.
TEST_P(TitleDrag, MovesOrSwapsThePresetAsTheModelDoes) {
    const TitleDragCase c = GetParam();
    const std::string expected = expectedHash([&](LooperHW& other) {
        ASSERT_TRUE(c.swap ? swapPresets(other, c.from, c.to) : movePreset(other, c.from, c.to));
    });
    open();
    const std::vector<std::string> before = titles();
    const Qt::KeyboardModifiers modifiers = c.swap ? Qt::ShiftModifier : Qt::NoModifier;
    dragTitle(c.from, c.to, modifiers);
    ASSERT_NE(mark(), nullptr);
    EXPECT_TRUE(mark()->isVisible());
    const QRect target = panel(c.to)->geometry();
    if (c.swap) {
        EXPECT_EQ(mark()->geometry(), target);
    } else {
        // In the gap on the side the preset comes from.
        const int y = mark()->geometry().center().y();
        EXPECT_TRUE(c.to < c.from ? std::abs(y - target.top()) <= 4
                                  : std::abs(y - target.bottom()) <= 4)
            << y << " for " << target.top() << ".." << target.bottom();
    }
    EXPECT_EQ(window->statusBar()->currentMessage(), PanelDrag::describe(c.from, c.to, c.swap));
    release(c.from, c.to, modifiers);
    EXPECT_EQ(mark(), nullptr);
    EXPECT_EQ(card.contentHash(), expected);
    std::vector<std::string> order = before;
    const auto f = static_cast<std::size_t>(c.from - 1), t = static_cast<std::size_t>(c.to - 1);
    if (c.swap)
        std::swap(order[f], order[t]);
    else if (f < t)
        std::rotate(order.begin() + f, order.begin() + f + 1, order.begin() + t + 1);
    else
        std::rotate(order.begin() + t, order.begin() + f, order.begin() + f + 1);
    EXPECT_EQ(titles(), order);
    EXPECT_EQ(panel(c.to)->preset->presetTitle, before[f]) << "the panels follow the card";
    EXPECT_TRUE(popups.empty());
}

INSTANTIATE_TEST_SUITE_P(Gestures, TitleDrag,
                         ::testing::Values(TitleDragCase{"MoveDown", 1, 4, false},
                                           TitleDragCase{"MoveUp", 5, 2, false},
                                           TitleDragCase{"SwapWithShift", 1, 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A press that travels less than the drag distance, a drag ended with Escape and a drag let
// go on its own panel change nothing; a double-click on the title still edits it.
TEST_F(LibrarianWindowTest, ShortPressesEscapeAndItsOwnPanelLeaveTheCard) {
    open();
    const std::string before = card.contentHash();
    QGroupBox* group = panel(2)->group;
    const QPoint start = panel(2)->titleEdit->titleArea().center();
    send(group, QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(group, QEvent::MouseMove, start + QPoint(QApplication::startDragDistance() - 1, 0),
         Qt::LeftButton);
    EXPECT_EQ(mark(), nullptr) << "no drag before the distance";
    send(group, QEvent::MouseButtonRelease, start, Qt::NoButton);

    dragTitle(2, 4);
    ASSERT_NE(mark(), nullptr);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(mark(), nullptr);
    release(2, 4);

    dragTitle(2, 4);
    const QPoint home = group->mapFromGlobal(panel(2)->mapToGlobal(panel(2)->rect().center()));
    send(group, QEvent::MouseMove, home, Qt::LeftButton);
    EXPECT_FALSE(mark()->isVisible());
    EXPECT_EQ(window->statusBar()->currentMessage(), PanelDrag::describe(2, 2, false));
    release(2, 2);
    EXPECT_EQ(card.contentHash(), before);

    QTest::mouseDClick(group, Qt::LeftButton, Qt::NoModifier, start);
    EXPECT_TRUE(panel(2)->titleEdit->editing());
    EXPECT_TRUE(popups.empty());
}

// Ctrl+C on a "Drag Me" button and Ctrl+V on another preset's "Drop Loop" button copy the loop
// word for word, without sox and without a volume; over a recorded loop the question comes
// first (No keeps it); Ctrl+X then Ctrl+V moves it, and a move onto itself is refused with the
// model's reason.
TEST_F(LibrarianWindowTest, TheKeyboardCopiesAndMovesLoopsOnTheCard) {
    record(1, 1, 3000);
    record(3, 1, 1000);
    clearSoxCommands();
    const std::string copied =
        expectedHash([](LooperHW& other) { ASSERT_TRUE(copyLoop(other, 1, 1, 2, 1)); });
    open();
    key(panel(1)->audioWidget->fromLoop1Save, Qt::Key_C, Qt::ControlModifier);
    key(panel(2)->audioWidget->toLoop1Load, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(card.contentHash(), copied);
    EXPECT_TRUE(soxCommands().empty());
    EXPECT_TRUE(popups.empty()) << popups.front().first.toStdString();
    EXPECT_TRUE(panel(2)->audioWidget->fromLoop1Save->isEnabled()) << "the panel shows the loop";

    QString asked;
    {
        ModalHandler no = answerQuestion(false, &asked);
        key(panel(3)->audioWidget->toLoop1Load, Qt::Key_V, Qt::ControlModifier);
        EXPECT_TRUE(no.handled());
    }
    EXPECT_EQ(asked, "Replace Loop 1");
    EXPECT_EQ(card.contentHash(), copied) << "No keeps the recorded loop";

    popups.clear();
    const std::string moved =
        expectedHash([](LooperHW& other) { ASSERT_TRUE(copyLoop(other, 1, 1, 4, 1, true)); });
    key(panel(1)->audioWidget->fromLoop1Save, Qt::Key_X, Qt::ControlModifier);
    key(panel(4)->audioWidget->toLoop1Load, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(popups.empty());
    EXPECT_EQ(card.contentHash(), moved);
    EXPECT_FALSE(panel(1)->audioWidget->fromLoop1Save->isEnabled()) << "loop 1 is empty now";
    EXPECT_TRUE(panel(4)->audioWidget->fromLoop1Save->isEnabled());

    key(panel(4)->audioWidget->fromLoop1Save, Qt::Key_X, Qt::ControlModifier);
    key(panel(4)->audioWidget->toLoop1Load, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].first, "Loop Not Moved");
    EXPECT_EQ(popups[0].second.toStdString(), loopCopyRefusal(*looper, 4, 1, 4, 1, true));
    EXPECT_EQ(card.contentHash(), moved);
}

// A "Drag Me" drag over another loop's drop button frames it and says what the release does;
// the drop copies the loop on the card, word for word, without sox or a volume, and with Shift
// moves it within its preset. A drag that names another program is a file, as before: the
// button offers to load it.
TEST_F(LibrarianWindowTest, ALoopDroppedOnAnotherLoopsButtonIsCopiedOnTheCard) {
    record(1, 1, 3000);
    clearSoxCommands();
    const std::string copied =
        expectedHash([](LooperHW& other) { ASSERT_TRUE(copyLoop(other, 1, 1, 2, 1)); });
    open();
    const auto payload = [&](int n, int loop) {
        auto data = std::make_unique<QMimeData>();
        data->setUrls({QUrl::fromLocalFile(QString::fromStdString((tmp / "loop.wav").string()))});
        LoopDragData::put(*data, preset(n), loop);
        return data;
    };
    const auto drop = [&](LoadButton* target, QMimeData& data, Qt::KeyboardModifiers modifiers) {
        const QPoint at = target->rect().center();
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(at, actions, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(target, &dropped);
        QCoreApplication::sendPostedEvents();
    };
    LoadButton* target = panel(2)->audioWidget->toLoop1Load;
    auto data = payload(1, 1);
    QDragEnterEvent enter(target->rect().center(), Qt::CopyAction | Qt::MoveAction, data.get(),
                          Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    ASSERT_NE(mark(), nullptr);
    EXPECT_TRUE(mark()->isVisible());
    EXPECT_EQ(mark()->geometry(), target->geometry());
    EXPECT_EQ(window->statusBar()->currentMessage(), LoopDrop::describe(1, 1, 2, 1, false));
    if (const char* shots = std::getenv("CUEBENCH_SHOT_DIR"))
        window->grab().save(QString::fromStdString((fs::path(shots) / "loop-drop.png").string()));
    drop(target, *data, Qt::NoModifier);
    EXPECT_EQ(mark(), nullptr);
    EXPECT_EQ(card.contentHash(), copied);
    EXPECT_TRUE(soxCommands().empty());
    EXPECT_TRUE(popups.empty());

    const std::string moved =
        expectedHash([](LooperHW& other) { ASSERT_TRUE(copyLoop(other, 2, 1, 2, 2, true)); });
    drop(panel(2)->audioWidget->toLoop2Load, *payload(2, 1), Qt::ShiftModifier);
    EXPECT_EQ(card.contentHash(), moved);

    auto foreign = payload(1, 1);
    foreign->setData(LoopDragData::MIME_TYPE, "1 0 1"); // process 1 is not this program
    EXPECT_FALSE(LoopDragData::take(*foreign).has_value());
    {
        ModalHandler volume([](QWidget* modal) { modal->close(); });
        connection.saveAudioFromSlot(2, 2, QString::fromStdString((tmp / "loop.wav").string()));
        drop(panel(3)->audioWidget->toLoop1Load, *foreign, Qt::NoModifier);
        EXPECT_TRUE(volume.handled()) << "the file is offered at a volume, as before";
    }
    EXPECT_EQ(card.contentHash(), moved);
}

// Reading the loop's card-side description out of a save button's payload writes no WAV
// file: the deferred save runs only for the file's URL.
TEST(LoopDragPayload, TheCardSideDescriptionAsksForNoFile) {
    MousePressed::setState([] { return false; }); // the button is up: a drop
    SaveMimeData payload;
    payload.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/x.wav"))});
    payload.setData(
        LoopDragData::MIME_TYPE,
        QStringLiteral("%1 327680 2").arg(QCoreApplication::applicationPid()).toLatin1());
    int saves = 0;
    payload.add_callback([&] { ++saves; });
    const std::optional<LoopDragData::Loop> loop = LoopDragData::take(payload);
    ASSERT_TRUE(loop.has_value());
    EXPECT_EQ(loop->slot, 327680);
    EXPECT_EQ(loop->loop, 2);
    EXPECT_EQ(saves, 0);
    payload.urls();
    EXPECT_EQ(saves, 1);
    MousePressed::setState(nullptr);
    ret_data_count = 0;
}

// Ctrl+C on a panel and Ctrl+Shift+V on another paste the preset whole; over recorded audio
// the question comes first.
TEST_F(LibrarianWindowTest, CtrlShiftVPastesThePresetWhole) {
    record(1, 1, 2000);
    record(4, 1, 1000);
    const std::string pasted =
        expectedHash([](LooperHW& other) { ASSERT_TRUE(copyPreset(other, 1, 3)); });
    open();
    key(panel(1), Qt::Key_C, Qt::ControlModifier);
    key(panel(3), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(popups.empty());
    EXPECT_EQ(card.contentHash(), pasted);
    EXPECT_EQ(panel(3)->preset->presetTitle, panel(1)->preset->presetTitle);

    QString asked;
    {
        ModalHandler no = answerQuestion(false, &asked);
        key(panel(4), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(no.handled());
    }
    EXPECT_EQ(asked, "Paste Preset");
    EXPECT_EQ(card.contentHash(), pasted) << "No keeps preset 4";
}

// A preset exported into a file and imported onto another preset gives the same settings,
// title and loop; an export over the card itself, a file that is no preset file and an import
// over recorded audio answered No leave the card as it was.
TEST_F(LibrarianWindowTest, APresetExportedAndImportedOntoAnotherIsTheSame) {
    record(1, 1, 2500);
    record(4, 1, 1000);
    open();
    const QString file = QString::fromStdString((tmp / "song.tar.zst").string());
    ASSERT_TRUE(PresetFileActions::exportTo(context, *looper, 1, file));
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].first, "Export Preset");
    popups.clear();
    ASSERT_TRUE(PresetFileActions::importFrom(context, window.get(), *looper, 3, file));
    EXPECT_TRUE(popups.empty()) << popups.front().second.toStdString();
    EXPECT_EQ(preset(3).presetTitle, preset(1).presetTitle);
    NamedItems one = cardSlotHeader(card, 1), three = cardSlotHeader(card, 3);
    for (const char* place : {"ThisAddress", "MBLength", "StartedAs", "Checksum"})
        if (one.hasField(place))
            three[place] = one[place];
    EXPECT_EQ(three.toString(), one.toString()) << "the header but for its place on the card";
    const auto exported = [&](int n) {
        const fs::path out = tmp / ("loop" + std::to_string(n) + ".wav");
        connection.saveAudioFromSlot(n, 1, QString::fromStdString(out.string()));
        return readFile(out);
    };
    EXPECT_EQ(exported(3), exported(1));

    const std::string before = card.contentHash();
    EXPECT_FALSE(
        PresetFileActions::exportTo(context, *looper, 1, QString::fromStdString(card.path())));
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].first, "Preset Not Exported");
    popups.clear();
    const fs::path crafted = tmp / "crafted.tar.zst";
    std::ofstream(crafted) << std::string(4096, 'x');
    EXPECT_FALSE(PresetFileActions::importFrom(context, window.get(), *looper, 2,
                                               QString::fromStdString(crafted.string())));
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].first, "Preset Not Imported");
    QString asked;
    {
        ModalHandler no = answerQuestion(false, &asked);
        EXPECT_FALSE(PresetFileActions::importFrom(context, window.get(), *looper, 4, file));
        EXPECT_TRUE(no.handled());
    }
    EXPECT_EQ(asked, "Import Preset");
    EXPECT_EQ(card.contentHash(), before);
}

// Every recorded loop, named as the editor names them, equal to what a save button writes;
// files of those names are replaced only after a Yes, and a file of that name that leads to
// the card itself is refused by the export, the card untouched.
TEST_F(LibrarianWindowTest, ExportAllLoopsSavesEveryRecordedLoopAndAsksBeforeReplacing) {
    record(1, 1, 2000);
    record(1, 2, 1000);
    record(3, 1, 1500);
    open();
    const fs::path folder = tmp / "all";
    EXPECT_EQ(ExportAllLoops::into(context, *looper, QString::fromStdString(folder.string())), 3);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].second.toStdString(), "3 loops saved in " + folder.string());
    for (const auto& [n, loop] : {std::pair{1, 1}, std::pair{1, 2}, std::pair{3, 1}}) {
        const fs::path alone = tmp / "alone.wav";
        connection.saveAudioFromSlot(n, loop, QString::fromStdString(alone.string()));
        EXPECT_EQ(readFile(folder / preset(n).getLoopFileName(loop)), readFile(alone))
            << "preset " << n << " loop " << loop;
    }

    popups.clear();
    const fs::path first = folder / preset(1).getLoopFileName(1);
    std::ofstream(first, std::ios::trunc) << "mine";
    QString asked;
    {
        ModalHandler no = answerQuestion(false, &asked);
        EXPECT_EQ(ExportAllLoops::into(context, *looper, QString::fromStdString(folder.string())),
                  0);
        EXPECT_TRUE(no.handled());
    }
    EXPECT_EQ(asked, "Export All Loops");
    EXPECT_TRUE(popups.empty());
    EXPECT_EQ(readFile(first), "mine") << "No replaces nothing";

    popups.clear();
    const std::string before = card.contentHash();
    fs::remove(first);
    fs::create_symlink(card.path(), first);
    {
        ModalHandler yes = answerQuestion(true, &asked);
        EXPECT_EQ(ExportAllLoops::into(context, *looper, QString::fromStdString(folder.string())),
                  0);
        EXPECT_TRUE(yes.handled());
    }
    EXPECT_EQ(card.contentHash(), before) << "the card is never a loop's file";
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups.back().first, "Audio Save Error");
}

} // namespace
