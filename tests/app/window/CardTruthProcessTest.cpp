// SPDX-License-Identifier: GPL-3.0-or-later
// The real cuebench program under Xvfb on cards it must not change: a preset whose header is
// damaged, and a card that can only be read. Each ends with the card's hash as it must be.
#include "DiskIO/device/PhysicalDisk.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "app/shell/LController.h"
#include "app/window/LMainWindow.h"
#include "model/Preset.h"
#include "tests/app/window/EditorProcess.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/PrivateMounts.h"
#include "tests/support/TestFolder.h"
#include "ui/DamageMark.h"
#include "ui/HeaderControls.h"
#include "ui/LPresetAudioWidget.h"
#include "ui/MeasureMidi.h"
#include "ui/PresetBox.h"
#include "ui/SaveButton.h"

#include <QCoreApplication>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QThread>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace fs = std::filesystem;

namespace {

const QString EDITOR = QStringLiteral(CUEBENCH_EDITOR);
const QString TOOL = QStringLiteral(CUEBENCH_CARD_TOOL);
const XServer::Screen DESKTOP{1600, 1200, 96, true};

// Where the controls the tests use lie in the main window, laid out here for the card the way
// the program lays it out.
struct Places {
    std::vector<QPoint> measures; // of the panels, in order
    bool firstMarked = false;     // the panel carries the damage mark
    bool secondMarked = false;
    bool secondMeasuresEnabled = true;
};

Places layOut(const CardImage& card) {
    LooperHW looper("Quorvale Looper", card.openLooper());
    Places places;
    {
        LMainWindow window(&looper);
        QLayout* column = window.findChild<QScrollArea*>()->widget()->layout();
        for (int i = 0; i < column->count(); ++i) {
            auto* box = qobject_cast<PresetBox*>(column->itemAt(i)->widget());
            QWidget* w = box->measureMidi->measuresIn;
            places.measures.push_back(w->mapTo(&window, QPoint(w->width() / 4, w->height() / 2)));
            if (i == 0)
                places.firstMarked = box->damageMark != nullptr;
            if (i == 1) {
                places.secondMarked = box->damageMark != nullptr;
                places.secondMeasuresEnabled = box->measureMidi->measuresIn->isEnabled();
            }
        }
    }
    controller.setMainWindow(nullptr);
    return places;
}

class CardTruthProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        work = testFolder("cuebench-truth");
        for (const char* dir : {"tmp", "xdg", "data", "home", "ro", "out"})
            fs::create_directories(work / dir);
        fs::permissions(work / "xdg", fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(work); }

    // Presses Return on the popup until the main window shows: its id.
    static QString pastPopup(const XServer& x, const QString& popup) {
        for (int tries = 0; tries < 5; ++tries) {
            x.key(popup, "Return");
            const QString window = x.waitForWindow("Quorvale 3", 3000);
            if (!window.isEmpty())
                return window;
        }
        return {};
    }
    static void quit(const XServer& x, const QString& window, TestProgram& editor) {
        for (int tries = 0; tries < 5 && editor.process.state() != QProcess::NotRunning; ++tries) {
            x.key(window, "ctrl+q");
            editor.process.waitForFinished(3000);
        }
        EXPECT_EQ(editor.finish(), 0) << editor.err();
    }
    static void choosePath(const XServer& x, const QString& dialog, const fs::path& path) {
        QThread::msleep(500);
        x.key(dialog, "ctrl+a");
        x.xdotool({"type", "--delay", "20", QString::fromStdString(path.string())});
        x.key(dialog, "Return");
    }
    int tool(const XServer& x, const QStringList& arguments) const {
        int status = -1;
        x.run(TOOL, arguments, &status);
        return status;
    }

    fs::path work;
};

// A card whose preset 2 header fails its checksum, and holds no name, so that loading used to
// write a default title over it with a fresh checksum: one popup names it, its panel is marked
// with its boxes disabled, and the card ends as loading leaves a copy of it (the same writes to
// the sound blocks, made by the tool's `presets`), preset 2's block byte for byte as it was and
// `check` still calling it damaged.
TEST_F(CardTruthProcessTest, ADamagedHeaderIsMarkedAndNeverPaintedOver) {
    XServer x(DESKTOP);
    CardImage card(1ull << 30, 3);
    const std::uint64_t first = slotFirstSector(card, 2);
    Bytes damaged = card.readSectors(first, 1);
    damaged[44] ^= 0x7f; // loop 2's Length: a loop hours long
    card.writeSectors(first, damaged);
    const Places places = layOut(card);
    ASSERT_EQ(places.measures.size(), 2u);
    EXPECT_FALSE(places.firstMarked);
    EXPECT_TRUE(places.secondMarked);
    EXPECT_FALSE(places.secondMeasuresEnabled);
    const fs::path expected = work / "expected.img";
    fs::copy_file(card.path(), expected);
    EXPECT_EQ(tool(x, {"presets", QString::fromStdString(expected.string())}), 1);
    EXPECT_EQ(card.readSectors(first, 1), damaged);

    TestProgram editor(EDITOR, {}, &x, work, "cuebench", cardEnvironment(work, card.path()));
    const QString popup = x.waitForWindow("Damaged Presets");
    ASSERT_FALSE(popup.isEmpty()) << editor.err();
    EXPECT_FALSE(x.hasWindow("Quorvale 3"));
    const QString window = pastPopup(x, popup);
    ASSERT_FALSE(window.isEmpty()) << editor.err();
    EXPECT_TRUE(editor.waitForOutput("Preset 2 marked damaged")) << editor.out();
    quit(x, window, editor);
    EXPECT_EQ(card.readSectors(first, 1), damaged);
    EXPECT_EQ(card.contentHash(), CardImage::contentHashOf(expected.string()));
    const QString check =
        x.run(TOOL, {"check", QString::fromStdString(card.path())}).section('\n', 4, 4);
    EXPECT_TRUE(check.startsWith("preset 2: SlotHeader had incorrect checksum"))
        << check.toStdString();
}

// A card that can only be read (an image on a read-only mount, as root meets a locked card):
// after the "Read-Only Card" popup the window shows it with editing disabled and a line why;
// its loop saves to a WAV file and the pedal backs up, and the card is left as it was.
TEST_F(CardTruthProcessTest, AReadOnlyCardOpensForLookingSavingAndBackingUp) {
    if (!privateMountsWork())
        GTEST_SKIP() << "needs root and mounts of its own for a read-only mount";
    XServer x(DESKTOP);
    const fs::path image = work / "ro" / "card.img";
    {
        CardImage made(1ull << 30, 3);
        nameAllSlots(made);
        fs::copy_file(made.path(), image);
    }
    const fs::path wav = work / "loop.wav";
    writeTestWav(wav, noise(3000 * 2, 1 << 22, 9), 2, 44100, SF_FORMAT_PCM_24);
    ASSERT_EQ(tool(x, {"import", QString::fromStdString(image.string()), "1", "1",
                       QString::fromStdString(wav.string()), "--no-history"}),
              0);
    const std::string before = CardImage::contentHashOf(image.string());
    // The window's layout of this card, opened read-only as the editor will open it.
    QPoint save1;
    {
        auto disk = std::make_unique<LooperDisk>(
            PhysicalDisk::openImage(image.string(), OpenMode::ReadOnly));
        ASSERT_TRUE(disk->isFormatted());
        LooperHW shown("Quorvale Looper", std::move(disk), nullptr, true);
        LMainWindow layout(&shown);
        QLayout* column = layout.findChild<QScrollArea*>()->widget()->layout();
        auto* box = qobject_cast<PresetBox*>(column->itemAt(0)->widget());
        QWidget* save = box->audioWidget->fromLoop1Save;
        save1 = save->mapTo(&layout, save->rect().center());
        EXPECT_FALSE(box->measureMidi->measuresIn->isEnabled());
        EXPECT_FALSE(box->eraseButton->isEnabled());
        EXPECT_TRUE(save->isEnabled());
        EXPECT_FALSE(layout.headerControls->restoreButton->isEnabled());
    }
    controller.setMainWindow(nullptr);

    // The editor in a mount namespace of its own, where the card's folder is read-only.
    const QString ro = QString::fromStdString((work / "ro").string());
    TestProgram editor(QStringLiteral("unshare"),
                       {"-m", "--propagation", "private", "sh", "-c",
                        "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && "
                        "exec \"$1\"",
                        ro, EDITOR},
                       &x, work, "cuebench", cardEnvironment(work, image.string()));
    const QString popup = x.waitForWindow("Read-Only Card");
    ASSERT_FALSE(popup.isEmpty()) << editor.err();
    const QString window = pastPopup(x, popup);
    ASSERT_FALSE(window.isEmpty()) << editor.err();
    EXPECT_TRUE(editor.waitForOutput("Editing disabled: Read-only: this card cannot be written"))
        << editor.out();
    EXPECT_TRUE(editor.waitForOutput("back up. (" + image.string() + ")")) << editor.out();

    // Backed up through the window's dialog.
    QString dialog;
    for (int tries = 0; tries < 5 && dialog.isEmpty(); ++tries) {
        x.key(window, "ctrl+b");
        dialog = x.waitForWindow("Back Up Pedal", 3000);
    }
    ASSERT_FALSE(dialog.isEmpty()) << editor.out();
    const fs::path backup = work / "out" / "pedal.tar.zst";
    choosePath(x, dialog, backup);
    const QString done = x.waitForWindow("Pedal Backed Up", 60000);
    ASSERT_FALSE(done.isEmpty()) << editor.out();
    x.key(done, "Return");
    EXPECT_TRUE(waitUntil([&] { return !x.hasWindow("Pedal Backed Up"); }));

    // Loop 1 saved through its save dialog (a plain click on its save button).
    x.click(x.windowOrigin(window) + save1);
    const QString saveLoop = x.waitForWindow("Save Loop 1 Audio");
    ASSERT_FALSE(saveLoop.isEmpty()) << editor.out();
    const fs::path saved = work / "out" / "loop1.wav";
    choosePath(x, saveLoop, saved);
    EXPECT_TRUE(waitUntil([&] { return fs::exists(saved) && fs::file_size(saved) > 44; }, 30000))
        << editor.out();
    quit(x, window, editor);
    EXPECT_EQ(CardImage::contentHashOf(image.string()), before);
    EXPECT_EQ(tool(x, {"backup", "--verify", QString::fromStdString(image.string()),
                       QString::fromStdString(backup.string())}),
              0);
}

} // namespace
