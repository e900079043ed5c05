// SPDX-License-Identifier: GPL-3.0-or-later
// The librarian's mouse gestures in the real cuebench program under Xvfb: a panel dragged by
// its title onto another (a move, with Shift a swap) and a loop's "Drag Me" dragged onto
// another loop's drop button (a copy, with Shift a move), at 96 and 192 dpi. The drop place must
// show while the drag is on (the window's picture holds the mark), and each ends with the
// card's hash as the command-line tool leaves a copy of the card. The pictures (and those of the
// title's menu) go to CUEBENCH_SHOT_DIR when it is set, to be looked at.
#include "app/shell/LController.h"
#include "app/window/LMainWindow.h"
#include "model/Preset.h"
#include "tests/app/window/EditorProcess.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TestFolder.h"
#include "ui/PresetBox.h"
#include "ui/PresetTitleEdit.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLayout>
#include <QScrollArea>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace fs = std::filesystem;

namespace {

const QString EDITOR = QStringLiteral(CUEBENCH_EDITOR);
const QString TOOL = QStringLiteral(CUEBENCH_CARD_TOOL);

// Where the gestures start and end in the main window (its own pixels, before any scaling),
// laid out here for the card the way the program lays it out.
struct Places {
    QPoint title1;              // preset 1's title
    std::vector<QPoint> panels; // the middle of each panel
};

Places layOut(const CardImage& card) {
    LooperHW looper("Quorvale Looper", card.openLooper());
    Places places;
    {
        LMainWindow window(&looper);
        window.resize(1010, 800);
        QCoreApplication::processEvents();
        QLayout* column = window.findChild<QScrollArea*>()->widget()->layout();
        const auto at = [&](QWidget* w, QPoint p) { return w->mapTo(&window, p); };
        for (int i = 0; i < column->count(); ++i) {
            auto* box = qobject_cast<PresetBox*>(column->itemAt(i)->widget());
            places.panels.push_back(at(box, QPoint(box->width() / 5, box->height() / 2)));
            if (i == 0)
                places.title1 = at(box->group, box->titleEdit->titleArea().center());
        }
    }
    controller.setMainWindow(nullptr);
    return places;
}

// The drop place's colour, as the mark paints it.
bool showsDropMark(const QImage& picture) {
    if (picture.isNull())
        return false;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    int marked = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            marked += line[x] == qRgb(255, 179, 71);
    }
    return marked > 300;
}

void keep(const QImage& picture, const std::string& name) {
    if (const char* dir = std::getenv("CUEBENCH_SHOT_DIR"))
        picture.save(QString::fromStdString((fs::path(dir) / (name + ".png")).string()));
}

class LibrarianProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        work = testFolder("cuebench-librarian");
        makeCardEnvironmentFolders(work);
    }
    void TearDown() override { fs::remove_all(work); }

    static void quit(const XServer& x, const QString& window, TestProgram& editor) {
        for (int tries = 0; tries < 5 && editor.process.state() != QProcess::NotRunning; ++tries) {
            x.key(window, "ctrl+q");
            editor.process.waitForFinished(3000);
        }
        EXPECT_EQ(editor.finish(), 0) << editor.err();
    }
    int tool(const XServer& x, const QStringList& arguments) const {
        int status = -1;
        x.run(TOOL, arguments, &status);
        return status;
    }
    // A copy of the card beside it, for the expected bytes.
    fs::path copyOf(const CardImage& card) const {
        const fs::path copy = work / "expected.img";
        fs::copy_file(card.path(), copy);
        return copy;
    }
    // Drags from `from` to `to` (window pixels, scaled to the screen's), the picture of the
    // window taken once it shows the drop place; true when it did before the release.
    bool dragShowingMark(const XServer& x, const QString& window, QPoint from, QPoint to, int scale,
                         const std::string& shot) {
        const QPoint origin = x.windowOrigin(window);
        const QPoint a = origin + from * scale, b = origin + to * scale;
        return x.drag(a.x(), a.y(), b.x(), b.y(), [&] {
            const QImage picture = x.grab(window);
            if (!showsDropMark(picture))
                return false;
            keep(picture, shot);
            return true;
        });
    }

    fs::path work;
};

struct PanelCase {
    const char* name;
    bool swap;
    int dpi;
};

void PrintTo(const PanelCase& c, std::ostream* os) {
    *os << c.name;
}

class PanelGesture : public LibrarianProcessTest,
                     public ::testing::WithParamInterface<PanelCase> {};

TEST_P(PanelGesture, ATitleDraggedOntoPresetThreeReordersTheCardAsTheToolDoes) {
    const PanelCase c = GetParam();
    const int scale = c.dpi / 96;
    XServer x({1300 * scale, 1000 * scale, c.dpi, false});
    CardImage card(1ull << 30, 4);
    nameAllSlots(card);
    const Places places = layOut(card);
    ASSERT_EQ(places.panels.size(), 3u);
    const fs::path expected = copyOf(card);
    ASSERT_EQ(tool(x, {c.swap ? "swap" : "move", QString::fromStdString(expected.string()), "1",
                       "3", "--no-history"}),
              0);
    const std::string expectedHash = CardImage::contentHashOf(expected.string());
    ASSERT_NE(expectedHash, card.contentHash());

    TestProgram editor(EDITOR, {}, &x, work, "cuebench", cardEnvironment(work, card.path()));
    const QString window = x.waitForWindow("Quorvale 3");
    ASSERT_FALSE(window.isEmpty()) << editor.err();
    if (c.swap)
        x.xdotool({"keydown", "shift"});
    EXPECT_TRUE(dragShowingMark(x, window, places.title1, places.panels[2], scale,
                                std::string("panel-") + c.name))
        << "no drop place while dragging";
    if (c.swap)
        x.xdotool({"keyup", "shift"});
    EXPECT_TRUE(waitUntil([&] { return card.contentHash() == expectedHash; })) << editor.out();
    quit(x, window, editor);
    EXPECT_EQ(card.contentHash(), expectedHash);
}

INSTANTIATE_TEST_SUITE_P(Gestures, PanelGesture,
                         ::testing::Values(PanelCase{"Move96dpi", false, 96},
                                           PanelCase{"Swap96dpi", true, 96},
                                           PanelCase{"Move192dpi", false, 192}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LoopCase {
    const char* name;
    int toPreset;
    int toLoop;
    bool move; // with Shift held
    int dpi;
};

void PrintTo(const LoopCase& c, std::ostream* os) {
    *os << c.name;
}

class LoopGesture : public LibrarianProcessTest, public ::testing::WithParamInterface<LoopCase> {};

// Loop 1 of preset 1's "Drag Me" dragged onto another loop's "Drop Loop N Here" in the same
// window: a drag and drop through the X server within one program, which copies the loop on the
// card (with Shift moves it) as the command-line tool does, without a volume dialog.
TEST_P(LoopGesture, ALoopDraggedOntoADropButtonIsCopiedAsTheToolCopiesIt) {
    const LoopCase c = GetParam();
    const int scale = c.dpi / 96;
    XServer x({1300 * scale, 1000 * scale, c.dpi, false});
    CardImage card(1ull << 30, 3);
    nameAllSlots(card);
    const fs::path wav = work / "loop.wav";
    writeTestWav(wav, noise(3000 * 2, 1 << 22, 9), 2, 44100, SF_FORMAT_PCM_24);
    ASSERT_EQ(tool(x, {"import", QString::fromStdString(card.path()), "1", "1",
                       QString::fromStdString(wav.string())}),
              0);
    // Offscreen the rows are spaced otherwise: the buttons as the window lays them out here.
    const QProcessEnvironment environment = cardEnvironment(work, card.path());
    const auto from = loopButtonOnScreen(x, work, environment, false, 1, 1);
    const auto to = loopButtonOnScreen(x, work, environment, true, c.toPreset, c.toLoop);
    ASSERT_TRUE(from && to);
    const fs::path expected = copyOf(card);
    QStringList copy{"copy-loop",
                     QString::fromStdString(expected.string()),
                     "1",
                     "1",
                     QString::number(c.toPreset),
                     QString::number(c.toLoop),
                     "--no-history"};
    if (c.move)
        copy << "--move";
    ASSERT_EQ(tool(x, copy), 0);
    const std::string expectedHash = CardImage::contentHashOf(expected.string());
    ASSERT_NE(expectedHash, card.contentHash());

    TestProgram editor(EDITOR, {}, &x, work, "cuebench", environment);
    const QString window = x.waitForWindow("Quorvale 3");
    ASSERT_FALSE(window.isEmpty()) << editor.err();
    if (c.move)
        x.xdotool({"keydown", "shift"});
    EXPECT_TRUE(dragShowingMark(x, window, *from, *to, scale, std::string("loop-") + c.name))
        << "no drop place while dragging";
    if (c.move)
        x.xdotool({"keyup", "shift"});
    EXPECT_TRUE(waitUntil([&] { return card.contentHash() == expectedHash; })) << editor.err();
    EXPECT_FALSE(x.hasWindow("Volume"));
    quit(x, window, editor);
    EXPECT_EQ(card.contentHash(), expectedHash);
}

INSTANTIATE_TEST_SUITE_P(Gestures, LoopGesture,
                         ::testing::Values(LoopCase{"Copy96dpi", 2, 1, false, 96},
                                           LoopCase{"MoveWithShift96dpi", 1, 2, true, 96},
                                           LoopCase{"Copy192dpi", 2, 1, false, 192}),
                         [](const auto& info) { return std::string(info.param.name); });

// The title's menu, as it opens on a right click, for the pictures.
TEST_F(LibrarianProcessTest, TheTitlesMenuOpensOnARightClick) {
    for (const int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        const int scale = dpi / 96;
        XServer x({1300 * scale, 1000 * scale, dpi, false});
        CardImage card(1ull << 30, 4);
        nameAllSlots(card);
        const Places places = layOut(card);
        TestProgram editor(EDITOR, {}, &x, work, "cuebench", cardEnvironment(work, card.path()));
        const QString window = x.waitForWindow("Quorvale 3");
        ASSERT_FALSE(window.isEmpty()) << editor.err();
        x.moveTo(x.windowOrigin(window) + places.title1 * scale);
        ASSERT_TRUE(waitUntil([&] { return !x.grab("root").isNull(); }));
        const QImage before = x.grab("root");
        x.xdotool({"click", "3"});
        // The menu is a window of its own over the main one: the screen's picture shows both.
        QImage screen;
        EXPECT_TRUE(waitUntil([&] {
            screen = x.grab("root");
            return !screen.isNull() && screen != before;
        }));
        keep(screen, "menu-" + std::to_string(dpi) + "dpi");
        x.xdotool({"key", "Escape"});
        quit(x, window, editor);
    }
}

} // namespace
