// SPDX-License-Identifier: GPL-3.0-or-later
// The real cuebench program on card images: start-up, its popups and its end, and real input
// under Xvfb (keys, a drag in from another program, a drag out to another program).
#include "tests/app/window/EditorProcess.h"

#include "DiskIO/format/LooperFormatConstants.h"
#include "app/shell/LController.h"
#include "app/window/LMainWindow.h"
#include "model/Preset.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TestFolder.h"
#include "ui/LPresetAudioWidget.h"
#include "ui/LoadButton.h"
#include "ui/MeasureMidi.h"
#include "ui/PresetBox.h"
#include "ui/SaveButton.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLayout>
#include <QScrollArea>
#include <QSpinBox>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sndfile.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

const QString EDITOR = QStringLiteral(CUEBENCH_EDITOR);

// Where the first panel's loop 1 buttons lie in the main window, laid out here for the card
// the way the program lays it out.
struct FirstPanel {
    QPoint load1;
    QPoint save1;
    QPoint body;               // on the panel, but on none of its controls
    std::int64_t capacity = 0; // the most frames preset 1 takes
};

FirstPanel layOut(const CardImage& card) {
    auto disk = card.openLooper();
    EXPECT_TRUE(disk->isFormatted());
    LooperHW looper("Quorvale Looper", std::move(disk));
    FirstPanel panel;
    panel.capacity = looper.Presets[1]->loop1MaxSamplesLength;
    {
        LMainWindow window(&looper);
        // At the size the editor takes on the test's desktop, four fifths of it (the offscreen
        // screen is smaller), so that the panels are laid out the same.
        window.resize(1270, 930);
        QCoreApplication::processEvents();
        QLayout* column = window.findChild<QScrollArea*>()->widget()->layout();
        auto* box = qobject_cast<PresetBox*>(column->itemAt(0)->widget());
        const auto centre = [&](QWidget* w) { return w->mapTo(&window, w->rect().center()); };
        panel.load1 = centre(box->audioWidget->toLoop1Load);
        panel.save1 = centre(box->audioWidget->fromLoop1Save);
        for (int y = box->height() / 2; y < box->height() && panel.body.isNull(); y += 2)
            for (int x = 2; x < box->width() && panel.body.isNull(); x += 4) {
                QWidget* hit = box->childAt(x, y);
                if (!hit || hit == static_cast<QWidget*>(box->group))
                    panel.body = box->mapTo(&window, QPoint(x, y));
            }
    }
    controller.setMainWindow(nullptr);
    return panel;
}

class EditorProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        work = testFolder("cuebench-process");
        fs::create_directories(work / "tmp");
        fs::create_directories(work / "xdg");
        fs::permissions(work / "xdg", fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(work); }

    // The editor's environment: these card images, the temporary location under work/.
    QProcessEnvironment environment(const std::vector<std::string>& images) const {
        QProcessEnvironment env;
        std::string list;
        for (const std::string& image : images)
            list += (list.empty() ? "" : ":") + image;
        env.insert(QStringLiteral("CUEBENCH_CARD_IMAGES"), QString::fromStdString(list));
        env.insert(QStringLiteral("TMPDIR"), QString::fromStdString((work / "tmp").string()));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                   QString::fromStdString((work / "xdg").string()));
        // The overviews' cache goes with the test's files, not into the user's.
        env.insert(QStringLiteral("XDG_CACHE_HOME"),
                   QString::fromStdString((work / "xdg" / "cache").string()));
        return env;
    }
    std::vector<fs::path> runDirectories() const {
        std::vector<fs::path> dirs;
        for (const auto& entry : fs::directory_iterator(work / "tmp"))
            if (entry.path().filename().string().rfind("cuebench-", 0) == 0)
                dirs.push_back(entry.path());
        return dirs;
    }
    // The window a popup is transient for, as xprop prints its id ("0x400008").
    static QString transientFor(const XServer& x, const QString& window) {
        return x.run("xprop", {"-id", window, "WM_TRANSIENT_FOR"}).section("# ", 1).trimmed();
    }
    // A dialog without a parent is transient only for its program's group leader, an
    // invisible window, not for a window of the program.
    static bool isParentless(const XServer& x, const QString& window) {
        const QString leader =
            x.run("xprop", {"-id", window, "WM_CLIENT_LEADER"}).section("# ", 1).trimmed();
        const QString transient = transientFor(x, window);
        return transient.isEmpty() || transient == leader;
    }
    // Presses the keys on the window until the program ends (a key typed while the window
    // is still taking the focus can be lost on a loaded machine); its exit status.
    static std::optional<int> pressUntilEnded(const XServer& x, const QString& window,
                                              const QString& keys, TestProgram& program) {
        for (int tries = 0; tries < 5; ++tries) {
            x.key(window, keys);
            if (program.process.waitForFinished(3000))
                break;
        }
        return program.finish();
    }
    // Returns once the editor has handled every event sent to it before: X delivers the events in
    // order, and it answers Ctrl+E with its Error Codes box only after the ones before. A check
    // that something did not happen comes after this.
    static void roundTrip(const XServer& x, const QString& window) {
        x.key(window, "ctrl+e");
        const QString box = x.waitForWindow("Error Codes:");
        ASSERT_FALSE(box.isEmpty()) << "the editor did not answer Ctrl+E";
        x.key(box, "Return");
        ASSERT_TRUE(waitUntil([&] { return !x.hasWindow("Error Codes:"); }));
    }
    static void quit(const XServer& x, const QString& window, TestProgram& editor) {
        EXPECT_EQ(pressUntilEnded(x, window, "ctrl+q", editor), 0) << editor.err();
        EXPECT_NE(editor.out().find("CLOSE: PhysicalDisk"), std::string::npos) << editor.out();
    }

    fs::path work;
};

// Under a window manager, as on a desktop.
const XServer::Screen DESKTOP{1600, 1200, 96, true};
const QString MEASURES_1 = QStringLiteral("Measures of loop 1 of preset 1");

struct StartCase {
    const char* name;
    int presets;
    std::uint32_t version;
    const char* panels;
};

// Test names show the case name only.
void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class StartUp : public EditorProcessTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartUp, OpensTheWindowWithItsTemporaryDirectoryAndEndsOnCtrlQ) {
    const StartCase& c = GetParam();
    XServer x;
    CardImage card(1ull << 30, c.presets, c.version);
    nameAllSlots(card);
    TestProgram editor(EDITOR, {}, &x, work, "cuebench", environment({card.path()}));
    const QString window = x.waitForWindow("Quorvale 3");
    ASSERT_FALSE(window.isEmpty()) << editor.err();
    EXPECT_TRUE(editor.waitForOutput(std::string("Preset panels: ") + c.panels + "\n"))
        << editor.out();
    EXPECT_TRUE(editor.waitForOutput("FW Version: " + std::to_string(c.version) + "\n"));

    const auto dirs = runDirectories();
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(static_cast<unsigned>(fs::status(dirs[0]).permissions()) & 07777, 0701u);

    quit(x, window, editor);
    EXPECT_TRUE(runDirectories().empty()) << "the temporary directory is removed";
}

INSTANTIATE_TEST_SUITE_P(Cards, StartUp,
                         ::testing::Values(StartCase{"FivePresets", 5, 114, "1 2 3 4"},
                                           StartCase{"OnlyTheBlankCanvas", 1, 7, "none"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorProcessTest, NoCardImageShowsNoLoopersFoundWithoutAWindow) {
    XServer x;
    TestProgram editor(EDITOR, {}, &x, work, "cuebench",
                       environment({(work / "missing.img").string()}));
    const QString box = x.waitForWindow("No Loopers Found");
    ASSERT_FALSE(box.isEmpty()) << editor.err();
    EXPECT_TRUE(isParentless(x, box));
    EXPECT_FALSE(x.hasWindow("Quorvale 3"));
    EXPECT_EQ(pressUntilEnded(x, box, "Return", editor), 0);
    EXPECT_TRUE(runDirectories().empty());
}

TEST_F(EditorProcessTest, TwoCardsShowTooManyLoopersAfterBothModelsAreBuilt) {
    XServer x;
    CardImage a(1ull << 30, 3), b(1ull << 30, 2);
    const auto before = std::max(fs::last_write_time(a.path()), fs::last_write_time(b.path()));
    // Until the file system's clock has moved on, a write could keep the same time.
    const fs::path tick = work / "tick";
    do
        std::ofstream(tick) << 'x';
    while (fs::last_write_time(tick) <= before);
    TestProgram editor(EDITOR, {}, &x, work, "cuebench", environment({a.path(), b.path()}));
    const QString box = x.waitForWindow("Too Many Loopers Found");
    ASSERT_FALSE(box.isEmpty()) << editor.err();
    // Building a model writes the default title of an unnamed preset: both cards were
    // written before the popup.
    for (const CardImage* card : {&a, &b})
        EXPECT_GT(fs::last_write_time(card->path()), before) << card->path();
    EXPECT_TRUE(isParentless(x, box));
    EXPECT_FALSE(x.hasWindow("Quorvale 3"));
    EXPECT_EQ(pressUntilEnded(x, box, "Return", editor), 0);
    EXPECT_TRUE(runDirectories().empty());
}

// No preset can be listed from a damaged slot table: one popup says so, then the window opens
// read-only, saying why, and the card is left exactly as it was.
TEST_F(EditorProcessTest, ADamagedSlotTableOpensReadOnlyAfterAPopupAndWritesNothing) {
    XServer x(DESKTOP);
    CardImage card(1ull << 30, 3);
    Bytes table = card.readSectors(SECTOR_SLOT_INFO_OFFSET, 1);
    table[100] ^= 0x5a;
    card.writeSectors(SECTOR_SLOT_INFO_OFFSET, table);
    const std::string before = card.contentHash();
    TestProgram editor(EDITOR, {}, &x, work, "cuebench", environment({card.path()}));
    const QString box = x.waitForWindow("Damaged Slot Table");
    ASSERT_FALSE(box.isEmpty()) << editor.err();
    EXPECT_TRUE(isParentless(x, box));
    EXPECT_FALSE(x.hasWindow("Quorvale 3"));
    QString window;
    for (int tries = 0; tries < 5 && window.isEmpty(); ++tries) {
        x.key(box, "Return");
        window = x.waitForWindow("Quorvale 3", 3000);
    }
    ASSERT_FALSE(window.isEmpty()) << editor.err();
    EXPECT_TRUE(editor.waitForOutput("Editing disabled: Read-only: the card's slot table is "
                                     "damaged"))
        << editor.out();
    EXPECT_TRUE(editor.waitForOutput("Preset panels: none")) << editor.out();
    quit(x, window, editor);
    EXPECT_EQ(card.contentHash(), before);
}

TEST_F(EditorProcessTest, ATemporaryLocationThatIsAFileEndsWithAPopupOneLineAndAFailureStatus) {
    XServer x(DESKTOP);
    CardImage card(1ull << 30, 3);
    fs::remove(work / "tmp");
    std::ofstream(work / "tmp") << "not a folder";
    TestProgram editor(EDITOR, {}, &x, work, "cuebench", environment({card.path()}));
    const QString box = x.waitForWindow("Cuebench Could Not Start");
    ASSERT_FALSE(box.isEmpty()) << editor.err();
    EXPECT_FALSE(x.hasWindow("Quorvale 3"));
    const std::optional<int> status = pressUntilEnded(x, box, "Return", editor);
    ASSERT_TRUE(status.has_value()) << "ended by a signal";
    EXPECT_EQ(*status, 1);
    const std::string err = editor.err();
    EXPECT_NE(err.find("cuebench: cannot create a temporary directory in " +
                       (work / "tmp").string() + ": Not a directory\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("cuebench: "), err.rfind("cuebench: ")) << err;
    EXPECT_TRUE(fs::is_regular_file(work / "tmp"));
}

// The popup's text (the two numbers) is checked on the window itself in the main window's
// widget tests; here the real key press opens it over the real window.
TEST_F(EditorProcessTest, CtrlEShowsTheErrorCodesOverTheWindow) {
    XServer x;
    CardImage card(1ull << 30, 2);
    nameAllSlots(card);
    NamedItems superBlock = cardSuperBlock(card);
    superBlock["ErrorCode"] = 41;
    superBlock["MirrorShuffle"] = 7;
    putSuperBlock(card, superBlock);
    TestProgram editor(EDITOR, {}, &x, work, "cuebench", environment({card.path()}));
    const QString window = x.waitForWindow("Quorvale 3");
    ASSERT_FALSE(window.isEmpty()) << editor.err();
    x.key(window, "ctrl+e");
    const QString box = x.waitForWindow("Error Codes:");
    ASSERT_FALSE(box.isEmpty());
    EXPECT_EQ(transientFor(x, box), "0x" + QString::number(window.toULong(), 16))
        << "parented to the main window";
    x.key(box, "Return");
    quit(x, window, editor);
    EXPECT_NE(editor.out().find("Popup: Error Codes:\nThe last recorded Error Code was 41.\n\n"
                                "The current Mirror Shuffle is 7.\n"),
              std::string::npos)
        << editor.out();
}

TEST_F(EditorProcessTest, DraggingAWavFileOntoDropLoopOneLoadsIt) {
    XServer x;
    CardImage card(1ull << 30, 3);
    nameAllSlots(card);
    const std::vector<std::int32_t> samples = noise(1000 * 2, 1 << 22, 7);
    const fs::path wav = work / "drag-in.wav";
    writeTestWav(wav, samples, 2, 44100, SF_FORMAT_PCM_24);
    const FirstPanel panel = layOut(card);

    TestProgram editor(EDITOR, {}, &x, work, "cuebench", environment({card.path()}));
    const QString window = x.waitForWindow("Quorvale 3");
    ASSERT_FALSE(window.isEmpty()) << editor.err();
    TestProgram source(DRAG_SOURCE, {QString::fromStdString(wav.string())}, &x, work, "source");
    ASSERT_FALSE(x.waitForWindow("Drag Source").isEmpty());
    const QPoint target = x.windowOrigin(window) + panel.load1;
    EXPECT_TRUE(x.drag(1375, 225, target.x(), target.y(), [&] {
        return source.out().find("DRAG ACCEPTED") != std::string::npos;
    })) << "Drop Loop 1 did not take the drag";

    const QString volume = x.waitForWindow("Volume");
    ASSERT_FALSE(volume.isEmpty()) << "no volume dialog after the drop";
    x.key(volume, "Return");
    // The header is committed before the audio is written: the load is over once the first
    // words are there too.
    auto firstWords = [&] {
        std::vector<std::int32_t> words;
        auto disk = card.openLooper();
        if (!disk->isFormatted())
            return words;
        const Bytes base = *disk->getBaseReadIterator(1, 1, 64).begin();
        for (std::size_t i = 0; i < 16 && 4 * i + 3 < base.size(); ++i)
            words.push_back(static_cast<std::int32_t>(
                (std::uint32_t(base[4 * i]) << 24) | (std::uint32_t(base[4 * i + 1]) << 16) |
                (std::uint32_t(base[4 * i + 2]) << 8) | std::uint32_t(base[4 * i + 3])));
        return words;
    };
    const std::vector<std::int32_t> expected(samples.begin(), samples.begin() + 16);
    std::int64_t length = 0;
    std::vector<std::int32_t> words;
    waitUntil(
        [&] {
            length = cardSlotHeader(card, 1)["Loop"][0]["Length"].toInt();
            if (length != 0)
                words = firstWords();
            return words == expected;
        },
        20000, 100);
    // 1000 frames load as 896, two words each.
    EXPECT_EQ(length, 1792);
    const NamedItems header = cardSlotHeader(card, 1);
    EXPECT_EQ(header["Flags"].bits().get("AudioRec"), 1);
    EXPECT_EQ(header["Loop"][0]["BasePosition"].toInt(), 1);
    EXPECT_EQ(words, expected) << "the first sample words of the loop";
    quit(x, window, editor);
}

// The first sample words of a loop's base on the card (none before the loop is there).
std::vector<std::int32_t> firstWords(const CardImage& card, int slot, int loop, std::size_t n) {
    std::vector<std::int32_t> words;
    auto disk = card.openLooper();
    if (!disk->isFormatted())
        return words;
    const std::optional<Bytes> base = disk->getBaseReadIterator(slot, loop, 1).next();
    if (!base)
        return words;
    for (std::size_t i = 0; i < n && 4 * i + 3 < base->size(); ++i)
        words.push_back(static_cast<std::int32_t>(
            (std::uint32_t((*base)[4 * i]) << 24) | (std::uint32_t((*base)[4 * i + 1]) << 16) |
            (std::uint32_t((*base)[4 * i + 2]) << 8) | std::uint32_t((*base)[4 * i + 3])));
    return words;
}

TEST_F(EditorProcessTest, ThreeFilesDroppedOnAPanelLandInThreeEmptyLoopsInNameOrder) {
    XServer x(DESKTOP);
    CardImage card(1ull << 30, 5);
    nameAllSlots(card);
    // Handed over out of name order; each file's own noise tells them apart on the card.
    const std::vector<std::string> names{"take 10.wav", "take 2.wav", "Take 1.wav"};
    std::map<std::string, std::vector<std::int32_t>> samples;
    QStringList paths;
    for (std::size_t i = 0; i < names.size(); ++i) {
        samples[names[i]] = noise(1000 * 2, 1 << 22, static_cast<unsigned>(20 + i));
        writeTestWav(work / names[i], samples[names[i]], 2, 44100, SF_FORMAT_PCM_24);
        paths.append(QString::fromStdString((work / names[i]).string()));
    }
    const FirstPanel panel = layOut(card);
    ASSERT_FALSE(panel.body.isNull());

    TestProgram editor(EDITOR, {}, &x, work, "cuebench", environment({card.path()}));
    const QString window = x.waitForWindow("Quorvale 3");
    ASSERT_FALSE(window.isEmpty()) << editor.err();
    TestProgram source(DRAG_SOURCE, paths, &x, work, "source");
    ASSERT_FALSE(x.waitForWindow("Drag Source").isEmpty());
    const QPoint target = x.windowOrigin(window) + panel.body;
    EXPECT_TRUE(x.drag(1375, 225, target.x(), target.y(), [&] {
        return source.out().find("DRAG ACCEPTED") != std::string::npos;
    })) << "the panel did not take the drag";
    EXPECT_TRUE(source.waitForOutput("DRAG ENDED 1")) << source.out();

    // One offer with the volume for all three, then one summary.
    const QString offer = x.waitForWindow("Volume");
    ASSERT_FALSE(offer.isEmpty()) << "no offer after the drop";
    x.key(offer, "Return");
    const QString summary = x.waitForWindow("Loops Loaded", 60000);
    ASSERT_FALSE(summary.isEmpty()) << editor.err();

    // Name order as a file manager lists them: 1, 2, 10; one empty loop 1 per preset.
    const std::vector<std::string> order{"Take 1.wav", "take 2.wav", "take 10.wav"};
    for (int slot = 1; slot <= 3; ++slot) {
        SCOPED_TRACE(slot);
        const NamedItems header = cardSlotHeader(card, slot);
        EXPECT_EQ(header["Loop"][0]["Length"].toInt(), 1792);
        EXPECT_EQ(header["Loop"][1]["Length"].toInt(), 0);
        const auto& expected = samples[order[static_cast<std::size_t>(slot - 1)]];
        EXPECT_EQ(firstWords(card, slot, 1, 16),
                  std::vector<std::int32_t>(expected.begin(), expected.begin() + 16));
    }
    EXPECT_EQ(cardSlotHeader(card, 4)["Loop"][0]["Length"].toInt(), 0) << "a fourth loop taken";
    // The user's files are as they were.
    for (const std::string& name : names)
        EXPECT_EQ(readTestWav(work / name).samples, samples[name]) << name;
    x.key(summary, "Return");
    quit(x, window, editor);
}

// inotify events in a directory: closes after writing, and names moved in.
class WriteWatch {
  public:
    explicit WriteWatch(const fs::path& dir) : fd_(inotify_init1(IN_NONBLOCK)) {
        inotify_add_watch(fd_, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    }
    ~WriteWatch() { close(fd_); }
    std::vector<std::string> events() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                seen_.push_back(std::string(e->mask & IN_MOVED_TO ? "moved " : "written ") +
                                (e->len ? e->name : ""));
                p += sizeof(inotify_event) + e->len;
            }
        return seen_;
    }

  private:
    int fd_;
    std::vector<std::string> seen_;
};

TEST_F(EditorProcessTest, DraggingDragMeForLoopOneOutDeliversTheWavFileOnce) {
    XServer x;
    CardImage card(1ull << 30, 3);
    nameAllSlots(card);
    const fs::path wav = work / "loop.wav";
    writeTestWav(wav, noise(3000 * 2, 1 << 22, 9), 2, 44100, SF_FORMAT_PCM_24);
    const QString tool = QStringLiteral(CUEBENCH_CARD_TOOL);
    int status = -1;
    x.run(tool,
          {"import", QString::fromStdString(card.path()), "1", "1",
           QString::fromStdString(wav.string())},
          &status);
    ASSERT_EQ(status, 0);
    const fs::path expected = work / "expected.wav";
    x.run(tool,
          {"export", QString::fromStdString(card.path()), "1", "1",
           QString::fromStdString(expected.string())},
          &status);
    ASSERT_EQ(status, 0);
    const FirstPanel panel = layOut(card);

    TestProgram editor(EDITOR, {}, &x, work, "cuebench", environment({card.path()}));
    const QString window = x.waitForWindow("Quorvale 3");
    ASSERT_FALSE(window.isEmpty()) << editor.err();
    ASSERT_EQ(runDirectories().size(), 1u);
    WriteWatch watch(runDirectories()[0]);
    const fs::path dropped = work / "dropped.wav";
    TestProgram target(DROP_TARGET, {QString::fromStdString(dropped.string())}, &x, work, "target");
    ASSERT_FALSE(x.waitForWindow("Drop Target").isEmpty());
    const QPoint from = x.windowOrigin(window) + panel.save1;
    EXPECT_TRUE(x.drag(from.x(), from.y(), 1375, 225, [&] {
        return target.out().find("DRAG ACCEPTED") != std::string::npos;
    })) << "the drop target did not take the drag";

    EXPECT_EQ(target.finish(20000), 0) << target.err();
    EXPECT_NE(target.out().find("DROPPED"), std::string::npos);
    EXPECT_EQ(readFile(dropped), readFile(expected)) << "the complete, correct WAV file";
    // The empty placeholder, then the loop saved once (written beside it and moved in).
    std::vector<std::string> onTheLoop;
    for (const std::string& event : watch.events())
        if (event.size() > 8 && event.compare(event.size() - 8, 8, "-1-1.wav") == 0)
            onTheLoop.push_back(event);
    EXPECT_EQ(onTheLoop, (std::vector<std::string>{"written Quorvale Looper-Song 1-1-1.wav",
                                                   "moved Quorvale Looper-Song 1-1-1.wav"}));
    quit(x, window, editor);
}

// Scrolling down the preset list with the pointer over a spin box scrolls the list: the box
// takes the wheel only once a click has given it the focus.
TEST_F(EditorProcessTest, TheWheelOverASpinBoxWithoutFocusScrollsThePageAndWritesNothing) {
    XServer x(DESKTOP);
    CardImage card(1ull << 30, 20);
    nameAllSlots(card);
    const auto measures = controlOnScreen(x, work, environment({card.path()}), MEASURES_1);
    ASSERT_TRUE(measures.has_value());
    TestProgram editor(EDITOR, {}, &x, work, "cuebench", environment({card.path()}));
    const QString window = x.waitForWindow("Quorvale 3");
    ASSERT_FALSE(window.isEmpty()) << editor.err();
    const QPoint over = x.windowOrigin(window) + *measures;
    x.moveTo(over);
    roundTrip(x, window);
    const std::string before = card.contentHash();
    // The picture once everything before it has been drawn: two grabs in a row alike.
    QImage still = x.grab(window);
    const auto settled = [&] {
        return waitUntil(
            [&] {
                const QImage again = x.grab(window);
                return std::exchange(still, again) == again;
            },
            20000, 200);
    };
    ASSERT_TRUE(settled());
    const QImage atRest = still;
    x.wheel(over.x(), over.y(), 10);
    EXPECT_TRUE(waitUntil([&] { return x.grab(window) != atRest; }, 20000, 200))
        << "the page did not scroll";
    roundTrip(x, window);
    EXPECT_EQ(card.contentHash(), before) << "a setting was written";

    // Given the focus by a click, the box under the pointer takes the wheel again.
    x.wheel(over.x(), over.y(), -10);
    // Once the editor has handled the wheel (the round trip's answer comes after it) and drawn
    // the page at the top again, the box lies under the pointer.
    roundTrip(x, window);
    ASSERT_TRUE(settled()) << "the page did not come to rest";
    x.xdotool({"click", "1"});
    x.wheel(over.x(), over.y(), -1);
    std::int64_t ticks = 0;
    waitUntil([&] { return (ticks = cardSlotHeader(card, 1)["MidiTicksPerLoop"].toInt()) != 0; },
              10000, 100);
    EXPECT_NE(ticks, 0) << "the focused box did not take the wheel";
    quit(x, window, editor);
}

// Loads loop 1 of preset 1 through the command-line tool, as a recording would be there.
void recordLoopOne(const XServer& x, const CardImage& card, const fs::path& wav) {
    int status = -1;
    x.run(QStringLiteral(CUEBENCH_CARD_TOOL),
          {"import", QString::fromStdString(card.path()), "1", "1",
           QString::fromStdString(wav.string())},
          &status);
    ASSERT_EQ(status, 0);
}

// Waits until the card's slot header of preset 1 satisfies the test.
bool waitForHeader(const CardImage& card, const std::function<bool(const NamedItems&)>& test) {
    return waitUntil([&] { return test(cardSlotHeader(card, 1)); }, 10000, 100);
}

// Return on the erase question keeps the audio; after a deliberate Yes the card holds no ticks
// while the panel keeps its measures (the next load stores them), and still takes new ones.
TEST_F(EditorProcessTest, ReturnOnTheEraseQuestionKeepsTheAudioAndTheErasedPanelKeepsItsMeasures) {
    XServer x(DESKTOP);
    CardImage card(1ull << 30, 3);
    nameAllSlots(card);
    const fs::path wav = work / "loop.wav";
    writeTestWav(wav, noise(3000 * 2, 1 << 22, 9), 2, 44100, SF_FORMAT_PCM_24);
    recordLoopOne(x, card, wav);
    NamedItems header = cardSlotHeader(card, 1);
    header["MidiTicksPerLoop"] = 3 * 4 * 24; // three measures of 4/4
    putSlotHeader(card, 1, header);
    const auto erase = eraseButtonOnScreen(x, work, environment({card.path()}), 1);
    ASSERT_TRUE(erase.has_value());
    const auto measures = controlOnScreen(x, work, environment({card.path()}), MEASURES_1);
    ASSERT_TRUE(measures.has_value());

    TestProgram editor(EDITOR, {}, &x, work, "cuebench", environment({card.path()}));
    const QString window = x.waitForWindow("Quorvale 3");
    ASSERT_FALSE(window.isEmpty()) << editor.err();
    const QPoint origin = x.windowOrigin(window);
    const std::string before = card.contentHash();
    const auto clickAt = [&](QPoint p) { x.click(origin + p); };
    clickAt(*erase);
    QString question = x.waitForWindow("Erase Song 1");
    ASSERT_FALSE(question.isEmpty());
    x.key(question, "Return");
    ASSERT_TRUE(waitUntil([&] { return !x.hasWindow("Erase Song 1"); })) << "the question stayed";
    roundTrip(x, window);
    EXPECT_EQ(card.contentHash(), before) << "Return erased";

    clickAt(*erase);
    question = x.waitForWindow("Erase Song 1");
    ASSERT_FALSE(question.isEmpty());
    x.key(question, "alt+y");
    EXPECT_TRUE(waitForHeader(card, [](const NamedItems& h) {
        return h["Flags"].bits().get("AudioRec") == 0 && h["MidiTicksPerLoop"].toInt() == 0;
    })) << "Yes did not erase";
    clickAt(*measures);
    x.key(window, "ctrl+a");
    x.key(window, "5");
    EXPECT_TRUE(waitForHeader(card, [](const NamedItems& h) {
        return h["MidiTicksPerLoop"].toInt() == 5 * 4 * 24;
    })) << "the box took no measures after the erase";
    quit(x, window, editor);
}

// A drop onto a loop that holds audio asks first; Return answers No and nothing is loaded.
TEST_F(EditorProcessTest, ADropOntoARecordedLoopAsksAndNoKeepsIt) {
    XServer x(DESKTOP);
    CardImage card(1ull << 30, 3);
    nameAllSlots(card);
    const fs::path recorded = work / "recorded.wav";
    writeTestWav(recorded, noise(3 * 44100 * 2, 1 << 22, 9), 2, 44100, SF_FORMAT_PCM_24);
    recordLoopOne(x, card, recorded);
    const fs::path dropped = work / "dropped.wav";
    writeTestWav(dropped, noise(1000 * 2, 1 << 22, 7), 2, 44100, SF_FORMAT_PCM_24);
    const FirstPanel panel = layOut(card);

    TestProgram editor(EDITOR, {}, &x, work, "cuebench", environment({card.path()}));
    const QString window = x.waitForWindow("Quorvale 3");
    ASSERT_FALSE(window.isEmpty()) << editor.err();
    const std::string before = card.contentHash();
    TestProgram source(DRAG_SOURCE, {QString::fromStdString(dropped.string())}, &x, work, "source");
    ASSERT_FALSE(x.waitForWindow("Drag Source").isEmpty());
    const QPoint target = x.windowOrigin(window) + panel.load1;
    EXPECT_TRUE(x.drag(1375, 225, target.x(), target.y(), [&] {
        return source.out().find("DRAG ACCEPTED") != std::string::npos;
    })) << "Drop Loop 1 did not take the drag";

    const QString question = x.waitForWindow("Replace Loop 1");
    ASSERT_FALSE(question.isEmpty()) << "no question before replacing the loop";
    x.key(question, "Return");
    ASSERT_TRUE(waitUntil([&] { return !x.hasWindow("Replace Loop 1"); })) << "the question stayed";
    // A Yes would have opened the volume dialog before the editor answers again.
    roundTrip(x, window);
    EXPECT_FALSE(x.hasWindow("Volume"));
    EXPECT_EQ(card.contentHash(), before);
    quit(x, window, editor);
}

// A stereo file too long for the loop is refused by the first check: no volume dialog, no
// progress dialog, no conversion.
TEST_F(EditorProcessTest, ATooLongStereoFileIsRefusedBeforeAnyDialog) {
    XServer x(DESKTOP);
    CardImage card(1ull << 30, 61);
    nameAllSlots(card);
    const FirstPanel panel = layOut(card);
    ASSERT_GT(panel.capacity, 0);
    // Half again as many frames as the loop takes: halved by the channel count, it would fit.
    const fs::path wav = work / "long.wav";
    writeTestWav(wav, noise(static_cast<std::size_t>(panel.capacity * 3 / 2) * 2, 1 << 12, 3), 2,
                 44100, SF_FORMAT_PCM_16);

    TestProgram editor(EDITOR, {}, &x, work, "cuebench", environment({card.path()}));
    const QString window = x.waitForWindow("Quorvale 3");
    ASSERT_FALSE(window.isEmpty()) << editor.err();
    const std::string before = card.contentHash();
    TestProgram source(DRAG_SOURCE, {QString::fromStdString(wav.string())}, &x, work, "source");
    ASSERT_FALSE(x.waitForWindow("Drag Source").isEmpty());
    const QPoint target = x.windowOrigin(window) + panel.load1;
    EXPECT_TRUE(x.drag(1375, 225, target.x(), target.y(), [&] {
        return source.out().find("DRAG ACCEPTED") != std::string::npos;
    })) << "Drop Loop 1 did not take the drag";

    QString refusal;
    bool progressShown = false, volumeShown = false;
    for (int waited = 0; waited < 20000 && refusal.isEmpty(); waited += 50) {
        progressShown |= !x.xdotool({"search", "--name", ": Loop 1$"}).trimmed().isEmpty();
        volumeShown |= x.hasWindow("Volume");
        refusal = x.xdotool({"search", "--onlyvisible", "--name", "^File Too Long$"}).trimmed();
    }
    ASSERT_FALSE(refusal.isEmpty()) << editor.out();
    EXPECT_FALSE(progressShown);
    EXPECT_FALSE(volumeShown);
    x.key(refusal.split('\n').first(), "Return");
    EXPECT_EQ(card.contentHash(), before);
    quit(x, window, editor);
}

// The window's shortcuts work while a spin box has the focus.
TEST_F(EditorProcessTest, CtrlEWorksWhileASpinBoxHasTheFocus) {
    XServer x(DESKTOP);
    CardImage card(1ull << 30, 2);
    nameAllSlots(card);
    const auto measures = controlOnScreen(x, work, environment({card.path()}), MEASURES_1);
    ASSERT_TRUE(measures.has_value());
    TestProgram editor(EDITOR, {}, &x, work, "cuebench", environment({card.path()}));
    const QString window = x.waitForWindow("Quorvale 3");
    ASSERT_FALSE(window.isEmpty()) << editor.err();
    const QPoint over = x.windowOrigin(window) + *measures;
    x.click(over);
    x.key(window, "ctrl+e");
    const QString box = x.waitForWindow("Error Codes:");
    ASSERT_FALSE(box.isEmpty()) << "Ctrl+E was taken by the spin box";
    x.key(box, "Return");
    quit(x, window, editor);
}

struct ScreenCase {
    const char* name;
    XServer::Screen screen;
    const char* scaleFactor; // QT_SCALE_FACTOR, or nullptr
    int pixelRatio;          // the one scale the windows are drawn at
};

void PrintTo(const ScreenCase& c, std::ostream* os) {
    *os << c.name;
}

class OnScreens : public EditorProcessTest, public ::testing::WithParamInterface<ScreenCase> {};

// The main window on the demo-like card, as the editor builds it, with a preset's settings open,
// then each of its other windows: the Pedal Settings and History windows, the volume dialog,
// the backup's file and progress dialogs. No text cut off, painted text (an overview's figures)
// inside its place and over no waveform, every widget inside its window (or its page, which
// scrolls down only), the windows inside the screen's available area, drawn at one scale.
TEST_P(OnScreens, NothingIsCutOff) {
    const ScreenCase& c = GetParam();
    XServer x(c.screen);
    CardImage card(1ull << 30, 9);
    nameAllSlots(card);
    // A loud loop with a tempo: two lines of figures beside a waveform that fills its strip.
    const fs::path wav = work / "loop.wav";
    writeTestWav(wav, noise(3 * 44100 * 2, 1 << 22, 5), 2, 44100, SF_FORMAT_PCM_24);
    recordLoopOne(x, card, wav);
    NamedItems header = cardSlotHeader(card, 1);
    header["MidiTicksPerLoop"] = 4 * 4 * 24; // four measures of 4/4
    putSlotHeader(card, 1, header);
    QProcessEnvironment env = environment({card.path()});
    if (c.scaleFactor)
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(c.scaleFactor));
    TestProgram check(QStringLiteral(LAYOUT_CHECK),
                      {"--settings", "--pedal-settings", "--history", "--dialogs"}, &x, work,
                      "check", env);
    EXPECT_EQ(check.finish(60000), 0) << check.out() << check.err();
    const std::string out = check.out();
    EXPECT_NE(out.find("\n0 CUT\n"), std::string::npos) << out;
    for (const char* window : {"PEDAL SETTINGS WINDOW", "HISTORY WINDOW", "VOLUME WINDOW",
                               "BACK UP WINDOW", "RESTORE WINDOW", "PROGRESS WINDOW"})
        EXPECT_NE(out.find(window), std::string::npos) << window << " not checked\n" << out;
    const std::string scale = " SCALE " + std::to_string(c.pixelRatio) + "\n";
    EXPECT_NE(out.find(scale), std::string::npos) << "not drawn at" << scale << out;
}

INSTANTIATE_TEST_SUITE_P(
    Screens, OnScreens,
    ::testing::Values(ScreenCase{"Desktop96Dpi", {1600, 1200, 96, true}, nullptr, 1},
                      ScreenCase{"Dense192Dpi", {2560, 1600, 192, true}, nullptr, 2},
                      ScreenCase{"ScaleFactorTwo", {2560, 1600, 96, true}, "2", 2},
                      ScreenCase{"Dense192DpiAndScaleFactorTwo", {2560, 1600, 192, true}, "2", 2},
                      // A 1366 x 768 laptop's picture doubled: scaled once, the dialogs fit.
                      ScreenCase{"DenseLaptopAndScaleFactorTwo", {2732, 1536, 192, true}, "2", 2},
                      ScreenCase{"Laptop1366x768", {1366, 768, 96, true}, nullptr, 1},
                      ScreenCase{"Small800x600", {800, 600, 96, true}, nullptr, 1},
                      ScreenCase{"Wide2560x1440", {2560, 1440, 96, true}, nullptr, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// On a screen with room the window starts at x 100, y 200, at four fifths of the screen where
// that is more than 1010 x 800.
TEST_F(EditorProcessTest, TheStartingPlaceIsKeptWhereItFits) {
    XServer x(DESKTOP);
    CardImage card(1ull << 30, 3);
    nameAllSlots(card);
    TestProgram editor(EDITOR, {}, &x, work, "cuebench", environment({card.path()}));
    const QString window = x.waitForWindow("Quorvale 3");
    ASSERT_FALSE(window.isEmpty()) << editor.err();
    EXPECT_EQ(x.windowOrigin(window), QPoint(100, 200));
    const QString info = x.run("xwininfo", {"-id", window});
    // DESKTOP is 1600 x 1200: its area less the room for a frame, four fifths of it.
    EXPECT_TRUE(info.contains("Width: 1270") && info.contains("Height: 930")) << info.toStdString();
    quit(x, window, editor);
}

// A large screen shows more of the card: the window grows, the rows lay the overviews out
// beside the measures on one line, and every preset of a small card is in view.
TEST_F(EditorProcessTest, ALargeScreenShowsEveryPresetOnOneLine) {
    XServer x({2560, 1440, 96, true});
    CardImage card(1ull << 30, 9);
    nameAllSlots(card);
    TestProgram check(QStringLiteral(LAYOUT_CHECK), {}, &x, work, "check",
                      environment({card.path()}));
    EXPECT_EQ(check.finish(60000), 0) << check.out() << check.err();
    const std::string out = check.out();
    for (int preset = 1; preset <= 8; ++preset)
        EXPECT_NE(out.find("PANEL " + std::to_string(preset) + " ONE LINE IN VIEW\n"),
                  std::string::npos)
            << "preset " << preset << "\n"
            << out;
}

} // namespace
