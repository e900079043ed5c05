// SPDX-License-Identifier: GPL-3.0-or-later
// The real cuebench program under Xvfb beside another program changing the same card: typed
// measures and cuebench-card's title of the same preset at once both stay, each a step; while
// another program holds the card's lock, a typed change waits with the waiting text and is
// made once the lock is let go.
#include "DiskIO/device/PhysicalDisk.h"
#include "app/shell/LController.h"
#include "app/window/LMainWindow.h"
#include "history/CardEdit.h"
#include "history/History.h"
#include "model/LooperHW.h"
#include "model/Preset.h"
#include "tests/app/window/EditorProcess.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TestFolder.h"
#include "ui/MeasureMidi.h"
#include "ui/PresetBox.h"

#include <QLayout>
#include <QScrollArea>
#include <QSpinBox>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int PRESETS = 3;
// The preset both programs change: the first, in view when the window opens.
constexpr int RACED = 1;
// Ticks of a measure of the default four quarter notes.
constexpr std::int64_t TICKS_PER_MEASURE = 4 * 24;

class RaceProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        work = testFolder("cuebench-race");
        makeCardEnvironmentFolders(work);
        nameAllSlots(card);
    }
    void TearDown() override { fs::remove_all(work); }

    // The editor's and the tool's surroundings: one history folder for both.
    QProcessEnvironment environment() const { return cardEnvironment(work, card.path()); }
    std::vector<StepInfo> steps() {
        HistoryOptions options;
        options.root = (work / "data" / "cuebench" / "history").string();
        auto looper = loadLooper(card, std::make_shared<WriteLog>());
        return CardHistory(*looper->looperData, options).steps();
    }
    std::int64_t ticks(int preset) const {
        return cardSlotHeader(card, preset)["MidiTicksPerLoop"].toInt();
    }
    std::string storedTitle(int preset) const {
        const std::string name = cardSlotHeader(card, preset)["SlotName"].bytes();
        return name.substr(0, name.find('\0'));
    }
    // Clicks into the box and selects its text, so that the next digit replaces it.
    void focusBox(const XServer& x, const QString& window, QPoint box) const {
        x.click(x.windowOrigin(window) + box);
        x.key(window, "ctrl+a");
    }
    void quit(const XServer& x, const QString& window, TestProgram& editor) const {
        for (int tries = 0; tries < 5 && editor.process.state() != QProcess::NotRunning; ++tries) {
            x.key(window, "ctrl+q");
            editor.process.waitForFinished(3000);
        }
        EXPECT_EQ(editor.finish(), 0) << editor.err();
    }

    fs::path work;
    CardImage card{1ull << 30, PRESETS + 1};
};

const XServer::Screen DESKTOP{1600, 1200, 96, true};

TEST_F(RaceProcessTest, TypedMeasuresAndTheToolsTitleOfOnePresetBothStay) {
    XServer x(DESKTOP);
    const auto measures = controlOnScreen(
        x, work, environment(), QStringLiteral("Measures of loop 1 of preset %1").arg(RACED));
    ASSERT_TRUE(measures.has_value());
    const QPoint box = *measures;
    TestProgram editor(QStringLiteral(CUEBENCH_EDITOR), {}, &x, work, "cuebench", environment());
    const QString window = x.waitForWindow("Quorvale " + QString::number(PRESETS));
    ASSERT_FALSE(window.isEmpty()) << editor.err();

    std::size_t stepsBefore = 0;
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::int64_t measures = 10 + round;
        const std::string title = "Race " + std::to_string(round);
        focusBox(x, window, box);
        // The tool starts first; the two keys follow at once, each a change of its own.
        TestProgram tool(QStringLiteral(CUEBENCH_CARD_TOOL),
                         {"title", QString::fromStdString(card.path()), QString::number(RACED),
                          QString::fromStdString(title)},
                         &x, work, "tool" + QString::number(round), environment());
        x.xdotool({"type", "--delay", "60", QString::number(measures)});
        ASSERT_EQ(tool.finish(), 0) << tool.err();
        EXPECT_TRUE(waitUntil([&] { return ticks(RACED) == measures * TICKS_PER_MEASURE; }))
            << "measures " << ticks(RACED) / TICKS_PER_MEASURE << "\n"
            << editor.out();
        EXPECT_EQ(storedTitle(RACED), title);
        // The title is a step, and so are the typed measures: a step of their own, or the
        // previous round's typing continued when the keys came within its few seconds and
        // after the title (the newest step then being that typing).
        const std::vector<StepInfo> now = steps();
        EXPECT_GT(now.size(), stepsBefore);
        std::string listed;
        bool titled = false;
        bool typed = false;
        for (const StepInfo& step : now) {
            listed += step.what + "\n";
            titled = titled || step.what.find("\u2192 " + title) != std::string::npos;
            typed =
                typed || step.what.find("\u2192 " + std::to_string(measures)) != std::string::npos;
        }
        EXPECT_TRUE(titled) << listed;
        EXPECT_TRUE(typed) << listed;
        stepsBefore = now.size();
    }
    quit(x, window, editor);
}

TEST_F(RaceProcessTest, ATypedChangeWaitsForTheCardsLockAndIsMadeOnceItIsLetGo) {
    XServer x(DESKTOP);
    const auto measures = controlOnScreen(x, work, environment(),
                                          QStringLiteral("Measures of loop 1 of preset %1").arg(1));
    ASSERT_TRUE(measures.has_value());
    const QPoint box = *measures;
    const std::int64_t before = ticks(1);
    TestProgram editor(QStringLiteral(CUEBENCH_EDITOR), {}, &x, work, "cuebench", environment());
    const QString window = x.waitForWindow("Quorvale " + QString::number(PRESETS));
    ASSERT_FALSE(window.isEmpty()) << editor.err();

    // Another program holds the card's lock: flock on the image, as cuebench-card takes it.
    auto other = PhysicalDisk::openImage(card.path(), OpenMode::ReadOnly);
    ASSERT_TRUE(other->tryLockMedium());
    focusBox(x, window, box);
    x.xdotool({"type", "7"});
    ASSERT_TRUE(editor.waitForOutput(std::string("Waiting: ") + WAITING_FOR_CARD)) << editor.out();
    EXPECT_EQ(ticks(1), before);

    other->unlockMedium();
    EXPECT_TRUE(waitUntil([&] { return ticks(1) == 7 * TICKS_PER_MEASURE; })) << editor.out();
    quit(x, window, editor);
}

} // namespace
