// SPDX-License-Identifier: GPL-3.0-or-later
// The real cuebench program under Xvfb with its safety net: the pedal backed up and restored
// through the window's dialogs, an erase, a load over a recorded loop and a typed run of measures
// each taken back with one Ctrl+Z, the card's content hash checked after each.
#include "app/shell/LController.h"
#include "app/window/LMainWindow.h"
#include "model/LooperHW.h"
#include "model/Preset.h"
#include "tests/app/window/EditorProcess.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/backup/RecordedCard.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TestFolder.h"
#include "ui/HeaderControls.h"
#include "ui/LPresetAudioWidget.h"
#include "ui/MeasureMidi.h"
#include "ui/PresetBox.h"
#include "ui/SaveButton.h"

#include <QLayout>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QThread>
#include <gtest/gtest.h>
#include <map>
#include <sndfile.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Where the controls the tests click lie in the main window, laid out here for the card the
// way the program lays it out.
struct Places {
    // The header's buttons keep to the window's right edge, whatever its width: the restore
    // button's centre as a distance from that edge, and its height.
    QPoint restoreFromRight;
    QPoint save1;
};

Places layOut(const CardImage& card) {
    auto disk = card.openLooper();
    LooperHW looper("Quorvale Looper", std::move(disk));
    Places places;
    {
        LMainWindow window(&looper);
        QLayout* column = window.findChild<QScrollArea*>()->widget()->layout();
        auto* box = qobject_cast<PresetBox*>(column->itemAt(0)->widget());
        const auto centre = [&](QWidget* w) { return w->mapTo(&window, w->rect().center()); };
        const QPoint restore = centre(window.headerControls->restoreButton);
        places.restoreFromRight = QPoint(window.width() - restore.x(), restore.y());
        places.save1 = centre(box->audioWidget->fromLoop1Save);
    }
    controller.setMainWindow(nullptr);
    return places;
}

class SafetyNetProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        work = testFolder("cuebench-safety");
        for (const char* dir : {"tmp", "xdg", "data", "home", "backups"})
            fs::create_directories(work / dir);
        fs::permissions(work / "xdg", fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(work); }

    QProcessEnvironment environment(const CardImage& card) const {
        return cardEnvironment(work, card.path());
    }

    // A card of three titled presets whose preset 1 holds a loop 1, recorded by the tool.
    void recordLoopOne(const XServer& x, const CardImage& card) {
        nameAllSlots(card);
        const fs::path wav = work / "loop.wav";
        writeTestWav(wav, noise(3000 * 2, 1 << 22, 9), 2, 44100, SF_FORMAT_PCM_24);
        int status = -1;
        x.run(QStringLiteral(CUEBENCH_CARD_TOOL),
              {"import", QString::fromStdString(card.path()), "1", "1",
               QString::fromStdString(wav.string()), "--no-history"},
              &status);
        ASSERT_EQ(status, 0);
    }

    // Types a path into a file dialog's name box and takes it.
    static void choosePath(const XServer& x, const QString& dialog, const fs::path& path) {
        QThread::msleep(500);
        x.key(dialog, "ctrl+a");
        x.xdotool({"type", "--delay", "20", QString::fromStdString(path.string())});
        x.key(dialog, "Return");
    }
    static bool waitFor(const std::function<bool()>& done, int milliseconds = 20000) {
        return waitUntil(done, milliseconds, 100);
    }
    static void quit(const XServer& x, const QString& window, TestProgram& editor) {
        for (int tries = 0; tries < 5 && editor.process.state() != QProcess::NotRunning; ++tries) {
            x.key(window, "ctrl+q");
            editor.process.waitForFinished(3000);
        }
        EXPECT_EQ(editor.finish(), 0) << editor.err();
    }
    std::size_t filesIn(const fs::path& dir) const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }

    fs::path work;
};

const XServer::Screen DESKTOP{1600, 1200, 96, true};
const QString EDITOR = QStringLiteral(CUEBENCH_EDITOR);

// Ctrl+B onto the card itself is refused; then a backup ends "verified"; a changed card is
// restored from it through the window's dialogs, ending "verified" with the card as backed up.
TEST_F(SafetyNetProcessTest, BackUpAndRestoreThroughTheWindowsDialogsEndVerified) {
    XServer x(DESKTOP);
    CardImage card(1ull << 30, 3);
    recordLoopOne(x, card);
    const Places places = layOut(card);
    const std::string original = card.contentHash();

    TestProgram editor(EDITOR, {}, &x, work, "cuebench", environment(card));
    const QString window = x.waitForWindow("Quorvale 3");
    ASSERT_FALSE(window.isEmpty()) << editor.err();
    const QPoint origin = x.windowOrigin(window);

    // Pointed at the card, the backup writes nothing.
    QString dialog = x.pressFor(window, "ctrl+b", "Back Up Pedal");
    ASSERT_FALSE(dialog.isEmpty()) << editor.out();
    choosePath(x, dialog, card.path());
    // The dialog's own question about an existing file comes first, however late a loaded
    // machine shows it: it is answered until the refusal shows (a Yes that reaches the file
    // dialog before its question does nothing).
    QString popup;
    for (int tries = 0; tries < 60 && popup.isEmpty(); ++tries) {
        if (const QString replace = x.waitForWindow("Back Up Pedal", 200); !replace.isEmpty())
            x.key(replace, "alt+y");
        popup = x.waitForWindow("Backup Failed", 300);
    }
    ASSERT_FALSE(popup.isEmpty()) << editor.out();
    EXPECT_NE(editor.out().find("would overwrite the card"), std::string::npos) << editor.out();
    x.key(popup, "Return");
    EXPECT_EQ(card.contentHash(), original);

    const fs::path backup = work / "backups" / "pedal.tar.zst";
    dialog = x.pressFor(window, "ctrl+b", "Back Up Pedal");
    ASSERT_FALSE(dialog.isEmpty());
    choosePath(x, dialog, backup);
    popup = x.waitForWindow("Pedal Backed Up", 60000);
    ASSERT_FALSE(popup.isEmpty()) << editor.out();
    EXPECT_NE(editor.out().find("verified"), std::string::npos) << editor.out();
    x.key(popup, "Return");
    EXPECT_TRUE(fs::is_regular_file(backup));
    EXPECT_EQ(filesIn(work / "backups"), 1u) << "a partial file was left beside the backup";

    // Changed behind the editor's back, as the pedal would.
    NamedItems header = cardSlotHeader(card, 1);
    header["MidiTicksPerLoop"] = 7 * 4 * 24;
    putSlotHeader(card, 1, header);
    ASSERT_NE(card.contentHash(), original);

    const int width =
        x.run("xwininfo", {"-id", window}).section("Width:", 1).section('\n', 0, 0).toInt();
    x.click(origin + QPoint(width - places.restoreFromRight.x(), places.restoreFromRight.y()));
    dialog = x.waitForWindow("Restore Pedal");
    ASSERT_FALSE(dialog.isEmpty());
    choosePath(x, dialog, backup);
    ASSERT_TRUE(editor.waitForOutput("Question: Restore Pedal")) << editor.out();
    EXPECT_NE(editor.out().find("preset 1 (Song 1): its settings"), std::string::npos)
        << editor.out();
    // The question has the file dialog's title: it is the other window of that title.
    QString question;
    ASSERT_TRUE(waitFor([&] {
        question = x.waitForWindow("Restore Pedal");
        return !question.isEmpty() && question != dialog;
    }));
    x.key(question, "alt+y");
    popup = x.waitForWindow("Pedal Restored", 60000);
    ASSERT_FALSE(popup.isEmpty()) << editor.out();
    EXPECT_NE(editor.out().find("read back: verified"), std::string::npos) << editor.out();
    x.key(popup, "Return");
    EXPECT_EQ(card.contentHash(), original);
    quit(x, window, editor);
}

// Erased with Yes, then Ctrl+Z: the card is as before and loop 1's save button is enabled
// again, so a click on it opens its save dialog.
TEST_F(SafetyNetProcessTest, AnEraseIsUndoneByCtrlZAndThePanelShowsTheLoopAgain) {
    XServer x(DESKTOP);
    CardImage card(1ull << 30, 3);
    recordLoopOne(x, card);
    const Places places = layOut(card);
    const auto erase = eraseButtonOnScreen(x, work, environment(card), 1);
    ASSERT_TRUE(erase.has_value());
    const std::string original = card.contentHash();

    TestProgram editor(EDITOR, {}, &x, work, "cuebench", environment(card));
    const QString window = x.waitForWindow("Quorvale 3");
    ASSERT_FALSE(window.isEmpty()) << editor.err();
    const QPoint origin = x.windowOrigin(window);
    x.click(origin + *erase);
    const QString question = x.waitForWindow("Erase Song 1");
    ASSERT_FALSE(question.isEmpty());
    x.key(question, "alt+y");
    ASSERT_TRUE(waitFor([&] {
        return cardSlotHeader(card, 1)["Flags"].bits().get("AudioRec") == 0;
    })) << "Yes did not erase";

    x.key(window, "ctrl+z");
    EXPECT_TRUE(waitFor([&] { return card.contentHash() == original; })) << editor.out();
    ASSERT_TRUE(editor.waitForOutput("Undone: Erase Preset 1")) << editor.out();
    x.click(origin + places.save1);
    const QString save = x.waitForWindow("Save Loop 1 Audio", 5000);
    EXPECT_FALSE(save.isEmpty()) << "loop 1's save button stayed disabled after the undo";
    if (!save.isEmpty())
        x.key(save, "Escape");
    quit(x, window, editor);
}

// The editor on a copy of a card offers none of the original's steps: Ctrl+Z says in the
// status bar that there is nothing to undo, and the copy and the original stay as they were.
TEST_F(SafetyNetProcessTest, ACopyOfACardOffersNoneOfTheOriginalsSteps) {
    XServer x(DESKTOP);
    CardImage card(1ull << 30, 3);
    recordLoopOne(x, card);
    // A step of the original's, made by the tool in the editor's data folder.
    QProcessEnvironment env = environment(card);
    env.insert("PATH", QProcessEnvironment::systemEnvironment().value("PATH"));
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(CUEBENCH_CARD_TOOL),
               {"title", QString::fromStdString(card.path()), "1", "Taken"});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const fs::path copy = work / "copy.img";
    fs::copy_file(card.path(), copy);
    const std::string original = card.contentHash();

    TestProgram editor(EDITOR, {}, &x, work, "cuebench", cardEnvironment(work, copy.string()));
    const QString window = x.waitForWindow("Quorvale 3");
    ASSERT_FALSE(window.isEmpty()) << editor.err();
    // Said in the status bar, without a popup to answer (a key typed while the window is still
    // taking the focus can be lost on a loaded machine, and another Ctrl+Z changes nothing).
    bool told = false;
    for (int tries = 0; tries < 5 && !told; ++tries) {
        x.key(window, "ctrl+z");
        told = editor.waitForOutput("Status: Nothing to undo", 3000);
    }
    EXPECT_TRUE(told) << editor.out();
    quit(x, window, editor);
    EXPECT_EQ(CardImage::contentHashOf(copy.string()), original);
    EXPECT_EQ(card.contentHash(), original);
}

// Typing 120 into the measures box writes three values; one Ctrl+Z takes them all back,
// Ctrl+Shift+Z makes them again, and after a restart of the editor Ctrl+Z still takes them back.
TEST_F(SafetyNetProcessTest, ATypedRunOfMeasuresIsOneStep) {
    XServer x(DESKTOP);
    CardImage card(1ull << 30, 3);
    nameAllSlots(card);
    const auto measures = controlOnScreen(x, work, environment(card),
                                          QStringLiteral("Measures of loop 1 of preset 1"));
    ASSERT_TRUE(measures.has_value());
    const std::string original = card.contentHash();

    TestProgram editor(EDITOR, {}, &x, work, "cuebench", environment(card));
    const QString window = x.waitForWindow("Quorvale 3");
    ASSERT_FALSE(window.isEmpty()) << editor.err();
    x.click(x.windowOrigin(window) + *measures);
    x.key(window, "ctrl+a");
    x.xdotool({"type", "--delay", "200", "120"});
    ASSERT_TRUE(waitFor([&] {
        return cardSlotHeader(card, 1)["MidiTicksPerLoop"].toInt() == 120 * 4 * 24;
    })) << editor.out();

    const std::string typed = card.contentHash();

    x.key(window, "ctrl+z");
    EXPECT_TRUE(waitFor([&] { return card.contentHash() == original; })) << editor.out();
    EXPECT_TRUE(editor.waitForOutput("Undone: Measures:")) << editor.out();
    x.key(window, "ctrl+shift+z");
    EXPECT_TRUE(waitFor([&] { return card.contentHash() == typed; })) << "redo: " << editor.out();
    quit(x, window, editor);

    // The step outlives the editor: started again, Ctrl+Z takes it back.
    TestProgram again(EDITOR, {}, &x, work, "cuebench", environment(card));
    const QString second = x.waitForWindow("Quorvale 3");
    ASSERT_FALSE(second.isEmpty()) << again.err();
    x.key(second, "ctrl+z");
    EXPECT_TRUE(waitFor([&] { return card.contentHash() == original; })) << again.out();
    quit(x, second, again);
}

struct LoadCase {
    const char* name;
    int preset;
    int loop;
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadOverARecordedLoop : public SafetyNetProcessTest,
                              public ::testing::WithParamInterface<LoadCase> {
  protected:
    // Where the window lays out its preset list and load buttons on this X server, from the
    // layout check run on it: offscreen the rows lie further apart.
    struct RealPlaces {
        int listTop = -1;
        std::map<std::pair<int, int>, QPoint> load; // by preset and loop
    };
    RealPlaces realPlaces(const XServer& x, const CardImage& card) const {
        TestProgram check(QStringLiteral(LAYOUT_CHECK), {}, &x, work, "check", environment(card));
        check.finish(60000);
        RealPlaces places;
        const QString out = QString::fromStdString(check.out());
        const QRegularExpression list(QStringLiteral("^PRESET LIST AT (\\d+)$"),
                                      QRegularExpression::MultilineOption);
        if (const auto m = list.match(out); m.hasMatch())
            places.listTop = m.captured(1).toInt();
        const QRegularExpression load(QStringLiteral("^LOAD (\\d+) (\\d+) AT (\\d+) (\\d+)$"),
                                      QRegularExpression::MultilineOption);
        for (auto it = load.globalMatch(out); it.hasNext();) {
            const auto m = it.next();
            places.load[{m.captured(1).toInt(), m.captured(2).toInt()}] =
                QPoint(m.captured(3).toInt(), m.captured(4).toInt());
        }
        return places;
    }
    // The preset list as the window shows it, below the header (whose undo and redo buttons
    // follow the history), with the pointer off the window.
    static QImage presetList(const XServer& x, const QString& window, int top) {
        x.moveTo({5, 5});
        // Drawn once the pointer has left: two pictures in a row agree.
        QImage shot = x.grab(window);
        waitUntil(
            [&] {
                const QImage again = x.grab(window);
                return std::exchange(shot, again) == again;
            },
            20000, 200);
        return shot.copy(0, top, shot.width(), shot.height() - top);
    }
};

// A file dropped onto a recorded loop replaces it after a Yes: Ctrl+Z gives back the whole card
// as it was and the panel as it showed it, Ctrl+Shift+Z the card as the load left it.
TEST_P(LoadOverARecordedLoop, IsUndoneByCtrlZAndRedoneByCtrlShiftZ) {
    const LoadCase& c = GetParam();
    XServer x(DESKTOP);
    RecordedCard card;
    nameAllSlots(card);
    const auto lengthOnCard = [&] {
        return cardSlotHeader(card, c.preset)["Loop"][c.loop - 1]["Length"].toInt();
    };
    const std::int64_t recorded = lengthOnCard();
    ASSERT_GT(recorded, 0);
    // Longer than the loop it replaces, and converted from another rate on the way in.
    const fs::path wav = work / "take.wav";
    runSox({"-n", "-r", "48000", "-c", "2", "-b", "24", wav.string(), "synth", "0.7", "pinknoise"});
    const RealPlaces places = realPlaces(x, card);
    ASSERT_GE(places.listTop, 0);
    ASSERT_TRUE(places.load.count({c.preset, c.loop}));

    TestProgram editor(EDITOR, {}, &x, work, "cuebench", environment(card));
    const QString window = x.waitForWindow("Quorvale 3");
    ASSERT_FALSE(window.isEmpty()) << editor.err();
    ASSERT_TRUE(editor.waitForOutput("Overviews in view drawn")) << editor.out();
    // Taken once the model is built: building it writes the settings it settles, as no step.
    const std::string original = card.contentHash();
    const QImage shown = presetList(x, window, places.listTop);

    TestProgram source(DRAG_SOURCE, {QString::fromStdString(wav.string())}, &x, work, "source");
    ASSERT_FALSE(x.waitForWindow("Drag Source").isEmpty());
    const QPoint target = x.windowOrigin(window) + places.load.at({c.preset, c.loop});
    ASSERT_TRUE(x.drag(1375, 225, target.x(), target.y(), [&] {
        return source.out().find("DRAG ACCEPTED") != std::string::npos;
    })) << "the load button did not take the drag";
    const QString question = x.waitForWindow(QStringLiteral("Replace Loop %1").arg(c.loop));
    ASSERT_FALSE(question.isEmpty()) << editor.out();
    x.key(question, "alt+y");
    const QString volume = x.waitForWindow("Volume");
    ASSERT_FALSE(volume.isEmpty()) << editor.out();
    x.key(volume, "Return");
    // Over once the header holds the new length and the progress dialog has gone.
    const QString progress = QStringLiteral("^Song %1: Loop %2$").arg(c.preset).arg(c.loop);
    ASSERT_TRUE(waitFor([&] {
        return lengthOnCard() > recorded &&
               x.xdotool({"search", "--onlyvisible", "--name", progress}).trimmed().isEmpty();
    })) << editor.out();
    // The load's last writes land after the dialog goes: on once the card stops changing.
    std::string loaded = card.contentHash();
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::string before = std::exchange(loaded, card.contentHash());
            return before == loaded;
        },
        20000, 300))
        << "the card kept changing";
    ASSERT_NE(loaded, original);
    EXPECT_TRUE(waitFor([&] { return presetList(x, window, places.listTop) != shown; }))
        << "the panel does not show the load";

    x.key(window, "ctrl+z");
    EXPECT_TRUE(waitFor([&] { return card.contentHash() == original; }))
        << "the card differs from before the load: " << editor.out();
    EXPECT_TRUE(editor.waitForOutput(
        QStringLiteral("Undone: Load take.wav into loop %1").arg(c.loop).toStdString()))
        << editor.out();
    EXPECT_TRUE(waitFor([&] { return presetList(x, window, places.listTop) == shown; }))
        << "the panel does not show the loop as before";

    x.key(window, "ctrl+shift+z");
    EXPECT_TRUE(waitFor([&] { return card.contentHash() == loaded; })) << "redo: " << editor.out();
    quit(x, window, editor);
}

INSTANTIATE_TEST_SUITE_P(Loops, LoadOverARecordedLoop,
                         ::testing::Values(LoadCase{"RecordedLoopOne", 1, 1},
                                           LoadCase{"LoopTwoInSplitMode", 2, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
