// The real cuebench program on card images: start-up, its popups and its end, and real input
// under Xvfb (keys, a drag in from another program, a drag out to another program).
#include "tests/app/window/EditorProcess.h"

#include "DiskIO/format/LooperFormatConstants.h"
#include "app/shell/LController.h"
#include "app/window/LMainWindow.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/model/ModelTestSupport.h"
#include "ui/LPresetAudioWidget.h"
#include "ui/LoadButton.h"
#include "ui/PresetBox.h"
#include "ui/SaveButton.h"

#include <QLayout>
#include <QScrollArea>
#include <QThread>
#include <fstream>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const QString EDITOR = QStringLiteral(CUEBENCH_EDITOR);

// Where the first panel's loop 1 buttons lie in the main window, laid out here for the card
// the way the program lays it out.
struct FirstPanel {
    QPoint load1;
    QPoint save1;
};

FirstPanel layOut(const CardImage& card) {
    auto disk = card.openLooper();
    EXPECT_TRUE(disk->isFormatted());
    LooperHW looper("Quorvale Looper", std::move(disk));
    FirstPanel panel;
    {
        LMainWindow window(&looper);
        QLayout* column = window.findChild<QScrollArea*>()->widget()->layout();
        auto* box = qobject_cast<PresetBox*>(column->itemAt(0)->widget());
        const auto centre = [&](QWidget* w) { return w->mapTo(&window, w->rect().center()); };
        panel.load1 = centre(box->audioWidget->toLoop1Load);
        panel.save1 = centre(box->audioWidget->fromLoop1Save);
    }
    controller.setMainWindow(nullptr);
    return panel;
}

class EditorProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        work = fs::temp_directory_path() /
               ("cuebench-process-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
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
        return env;
    }
    std::vector<fs::path> runDirectories() const {
        std::vector<fs::path> dirs;
        for (const auto& entry : fs::directory_iterator(work / "tmp"))
            if (entry.path().filename().string().rfind("cuebench-", 0) == 0)
                dirs.push_back(entry.path());
        return dirs;
    }
    // The top-left corner of a window on the screen.
    static QPoint windowOrigin(const XServer& x, const QString& window) {
        QPoint origin(-1, -1);
        for (const QString& line :
             x.xdotool({"getwindowgeometry", "--shell", window}).split('\n')) {
            if (line.startsWith("X="))
                origin.setX(line.mid(2).toInt());
            if (line.startsWith("Y="))
                origin.setY(line.mid(2).toInt());
        }
        return origin;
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
    static void quit(const XServer& x, const QString& window, TestProgram& editor) {
        EXPECT_EQ(pressUntilEnded(x, window, "ctrl+q", editor), 0) << editor.err();
        EXPECT_NE(editor.out().find("CLOSE: PhysicalDisk"), std::string::npos) << editor.out();
    }

    fs::path work;
};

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

TEST_F(EditorProcessTest, ADamagedSlotTableEndsWithOneLineAndAFailureStatus) {
    CardImage card(1ull << 30, 3);
    Bytes table = card.readSectors(SECTOR_SLOT_INFO_OFFSET, 1);
    table[100] ^= 0x5a;
    card.writeSectors(SECTOR_SLOT_INFO_OFFSET, table);
    TestProgram editor(EDITOR, {}, nullptr, work, "cuebench", environment({card.path()}));
    const std::optional<int> status = editor.finish();
    ASSERT_TRUE(status.has_value()) << "ended by a signal";
    EXPECT_NE(*status, 0);
    const std::string err = editor.err();
    EXPECT_EQ(err.rfind("cuebench: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(runDirectories().empty());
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
    const QPoint target = windowOrigin(x, window) + panel.load1;
    EXPECT_TRUE(x.drag(1375, 225, target.x(), target.y(), [&] {
        return source.out().find("DRAG ACCEPTED") != std::string::npos;
    })) << "Drop Loop 1 did not take the drag";

    const QString volume = x.waitForWindow("Volume");
    ASSERT_FALSE(volume.isEmpty()) << "no volume dialog after the drop";
    x.key(volume, "Return");
    std::int64_t length = 0;
    for (int waited = 0; waited < 20000 && length == 0; waited += 100) {
        QThread::msleep(100);
        length = cardSlotHeader(card, 1)["Loop"][0]["Length"].toInt();
    }
    // 1000 frames load as 896, two words each.
    EXPECT_EQ(length, 1792);
    const NamedItems header = cardSlotHeader(card, 1);
    EXPECT_EQ(header["Flags"].bits().get("AudioRec"), 1);
    EXPECT_EQ(header["Loop"][0]["BasePosition"].toInt(), 1);
    auto disk = card.openLooper();
    ASSERT_TRUE(disk->isFormatted());
    const Bytes base = *disk->getBaseReadIterator(1, 1, 64).begin();
    ASSERT_GE(base.size(), 64u);
    for (std::size_t i = 0; i < 16; ++i) {
        const std::int32_t word = static_cast<std::int32_t>(
            (std::uint32_t(base[4 * i]) << 24) | (std::uint32_t(base[4 * i + 1]) << 16) |
            (std::uint32_t(base[4 * i + 2]) << 8) | std::uint32_t(base[4 * i + 3]));
        EXPECT_EQ(word, samples[i]) << "sample word " << i;
    }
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
    const QPoint from = windowOrigin(x, window) + panel.save1;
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

} // namespace
