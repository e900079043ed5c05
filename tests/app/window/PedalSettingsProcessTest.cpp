// SPDX-License-Identifier: GPL-3.0-or-later
// The real cuebench program under Xvfb: a preset's stop mode reached by keyboard from its
// "Settings" button, its title typed in place after F2, the MIDI channel and the blank canvas's
// sync in the Pedal Settings window. Each lands in its field of the card's layout, is a step
// named in the pedal's words, and the card then holds exactly the bytes that cuebench-card set
// gives for the same values on a copy of the same card; four Ctrl+Z give the card back.
#include "history/History.h"
#include "model/LooperHW.h"
#include "tests/app/window/EditorProcess.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TestFolder.h"

#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace fs = std::filesystem;

namespace {

// Where the named controls lie, as the layout check prints them on this X server: in the main
// window with preset 1's settings open, and in the Pedal Settings window.
struct Places {
    std::map<QString, QPoint> window;
    std::map<QString, QPoint> pedal;
};

Places places(const QString& out) {
    Places found;
    const QRegularExpression line(QStringLiteral("^(PEDAL )?CONTROL (.+) AT (\\d+) (\\d+)$"),
                                  QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        (m.captured(1).isEmpty() ? found.window : found.pedal)[m.captured(2)] =
            QPoint(m.captured(3).toInt(), m.captured(4).toInt());
    }
    return found;
}

class PedalSettingsProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        work = testFolder("cuebench-pedal");
        makeCardEnvironmentFolders(work);
        nameAllSlots(card);
    }
    void TearDown() override { fs::remove_all(work); }

    QProcessEnvironment environment() const { return cardEnvironment(work, card.path()); }
    static bool waitFor(const std::function<bool()>& done) { return waitUntil(done, 20000, 100); }

    fs::path work;
    CardImage card{1ull << 30, 4};
};

const XServer::Screen DESKTOP{1600, 1200, 96, true};

TEST_F(PedalSettingsProcessTest, TheWindowsChangesGiveTheBytesOfTheCardsLayout) {
    XServer x(DESKTOP);
    // A pedal in use has its blank canvas saved in the superblock. (On a card without, a
    // program that loads it after another saved the canvas settles slot 0's tick count in its
    // next write, which one process making all the changes does not: the bytes would differ by
    // how the changes were split into processes, not by what they were.)
    {
        TestProgram saved(
            QStringLiteral(CUEBENCH_CARD_TOOL),
            {"set", QString::fromStdString(card.path()), "0", "--fade-length", "2", "--no-history"},
            nullptr, work, "saved", environment());
        ASSERT_EQ(saved.finish(), 0) << saved.err();
    }
    TestProgram check(QStringLiteral(LAYOUT_CHECK), {"--settings", "--pedal-settings"}, &x, work,
                      "check", environment());
    ASSERT_TRUE(check.finish(60000).has_value()) << check.err();
    const Places at = places(QString::fromStdString(check.out()));
    for (const char* name : {"Settings of preset 1", "Stop Mode of preset 1"})
        ASSERT_TRUE(at.window.count(name)) << name << "\n" << check.out();
    for (const char* name : {"MIDI Channel", "Sync of blank canvas"})
        ASSERT_TRUE(at.pedal.count(name)) << name << "\n" << check.out();

    TestProgram editor(QStringLiteral(CUEBENCH_EDITOR), {}, &x, work, "cuebench", environment());
    const QString window = x.waitForWindow("Quorvale 3");
    ASSERT_FALSE(window.isEmpty()) << editor.err();
    const QPoint origin = x.windowOrigin(window);
    ASSERT_TRUE(editor.waitForOutput("FW Version")) << editor.out();
    // The same card for the command line, taken once the editor has loaded it.
    CardImage copy(1ull << 30, 4);
    fs::copy_file(card.path(), copy.path(), fs::copy_options::overwrite_existing);
    const std::string loaded = copy.contentHash();

    // The stop mode: the Settings button, then Tab into the settings and Down to the next mode.
    x.click(origin + at.window.at("Settings of preset 1"));
    x.key(window, "Tab");
    x.key(window, "Down");
    ASSERT_TRUE(waitFor([&] {
        return cardSlotHeader(card, 1)["Flags"].bits().get("StopMode") == 1;
    })) << editor.out();

    // The title, in place: F2 anywhere in the panel.
    x.key(window, "F2");
    x.key(window, "ctrl+a");
    x.xdotool({"type", "--delay", "50", "Verse"});
    x.key(window, "Return");
    ASSERT_TRUE(waitFor([&] {
        return cardSlotHeader(card, 1)["SlotName"].bytes().substr(0, 6) ==
               std::string("Verse\0", 6);
    })) << editor.out();

    const QString dialog = x.pressFor(window, "ctrl+comma", "Pedal Settings");
    ASSERT_FALSE(dialog.isEmpty()) << editor.out();
    const QPoint inDialog = x.windowOrigin(dialog);
    x.click(inDialog + at.pedal.at("MIDI Channel"));
    x.key(dialog, "ctrl+a");
    x.xdotool({"type", "9"});
    ASSERT_TRUE(waitFor([&] { return cardSuperBlock(card)["MIDIChannel"].toInt() == 9; }))
        << editor.out();
    x.click(inDialog + at.pedal.at("Sync of blank canvas"));
    ASSERT_TRUE(waitFor([&] {
        return cardSlotHeader(card, 0)["Flags"].bits().get("SyncEnabled") == 0;
    })) << editor.out();
    x.key(dialog, "Escape");

    // The blank canvas's sync is bit 10 of BootOptions, cleared, with bit 11 marking the canvas
    // saved.
    EXPECT_EQ(cardSuperBlock(card)["BootOptions"].toInt() & 0xC00, 0x800);

    // The same changes, in the same order, by cuebench-card on the copy.
    const QString onCopy = QString::fromStdString(copy.path());
    for (const QStringList& command : {QStringList{"set", onCopy, "1", "--stop-mode", "trail"},
                                       QStringList{"set", onCopy, "1", "--title", "Verse"},
                                       QStringList{"set", onCopy, "pedal", "--midi-channel", "9"},
                                       QStringList{"set", onCopy, "0", "--sync", "off"}}) {
        TestProgram tool(QStringLiteral(CUEBENCH_CARD_TOOL), command + QStringList{"--no-history"},
                         nullptr, work, "tool", environment());
        ASSERT_EQ(tool.finish(), 0) << command.join(' ').toStdString() << "\n" << tool.err();
    }
    if (card.contentHash() != copy.contentHash()) {
        ADD_FAILURE() << "the editor's card differs from the tool's";
        EXPECT_EQ(cardSuperBlock(card).toString(), cardSuperBlock(copy).toString());
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_EQ(cardSlotHeader(card, slot).toString(), cardSlotHeader(copy, slot).toString())
                << "slot " << slot;
    }
    // Each change was a step of its own, named in the pedal's words.
    HistoryOptions options;
    options.root = (work / "data" / "cuebench" / "history").string();
    auto looper = loadLooper(card, std::make_shared<WriteLog>());
    std::vector<std::string> names;
    for (const StepInfo& step : CardHistory(*looper->looperData, options).steps())
        names.push_back(step.what);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"MIDI channel: 16 \u2192 9", "Stop mode: Full \u2192 Trail",
                                        "Sync: on \u2192 off", "Title: Song 1 \u2192 Verse"}));

    // Ctrl+Z four times takes them back, newest first, to the card as the editor loaded it.
    for (const char* step : {"Sync: on \u2192 off", "MIDI channel: 16 \u2192 9",
                             "Title: Song 1 \u2192 Verse", "Stop mode: Full \u2192 Trail"}) {
        // Pressed again only when the step was not undone within a few seconds: a key typed
        // while the window takes the focus back from the dialog can be lost on a loaded machine.
        bool undone = false;
        for (int tries = 0; tries < 5 && !undone; ++tries) {
            x.key(window, "ctrl+z");
            undone = editor.waitForOutput(std::string("Undone: ") + step, 4000);
        }
        EXPECT_TRUE(undone) << step << "\n" << editor.out();
    }
    EXPECT_TRUE(waitFor([&] { return card.contentHash() == loaded; })) << editor.out();

    for (int tries = 0; tries < 5 && editor.process.state() != QProcess::NotRunning; ++tries) {
        x.key(window, "ctrl+q");
        editor.process.waitForFinished(3000);
    }
    EXPECT_EQ(editor.finish(), 0) << editor.err();
}

} // namespace
