// SPDX-License-Identifier: GPL-3.0-or-later
// Several files dropped on the window: where they go, in what order, and what the card and the
// user's files look like after refusals, a cancelled offer and a failing card.
#include "ui/MultiFileDrop.h"

#include "app/shell/LProgressBar.h"
#include "app/shell/LooperConnection.h"
#include "model/Preset.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/LPresetAudioWidget.h"
#include "ui/LoadButton.h"
#include "ui/PresetBox.h"
#include "ui/VolumeDialog.h"

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QUrl>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct PlanCase {
    const char* name;
    std::vector<std::array<bool, 2>> recorded; // loops holding audio, presets 1 to 3
    int first;                                 // the preset under the pointer
    int files;
    std::vector<std::pair<int, int>> expected; // (preset, loop); (0, 0): no empty loop left
    int intoLoop = 0;                          // the load button dropped on, if one was
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case by its name instead
// of as raw bytes.
void PrintTo(const PlanCase& c, std::ostream* os) {
    *os << c.name;
}

// Presets 1 to 3 (and the blank canvas).
class PlanTest : public EditorTest, public ::testing::WithParamInterface<PlanCase> {
  protected:
    PlanTest() : EditorTest(4) {}
};

class MultiFileDropTest : public EditorTest {
  protected:
    MultiFileDropTest() : EditorTest(4) {}
    void SetUp() override {
        EditorTest::SetUp();
        for (int n = 1; n <= 3; ++n)
            panels.push_back(std::make_unique<PresetBox>(context, &preset(n)));
    }
    void TearDown() override {
        panels.clear();
        EditorTest::TearDown();
    }
    void drop(const QStringList& files, std::size_t first = 0) {
        std::vector<PresetBox*> boxes;
        for (const auto& panel : panels)
            boxes.push_back(panel.get());
        MultiFileDrop::load(nullptr, boxes, first, files);
    }
    std::int64_t length(int slot, int loop) const {
        return cardSlotHeader(card, slot)["Loop"][loop - 1]["Length"].toInt();
    }
    std::vector<std::unique_ptr<PresetBox>> panels;
};

// The offer's or the summary's line about a file.
QString lineAbout(const QString& text, const QString& file) {
    for (const QString& line : text.split('\n'))
        if (line.startsWith(file))
            return line;
    return {};
}

} // namespace

TEST_P(PlanTest, FillsTheEmptyLoopsFromThePresetUnderThePointer) {
    const PlanCase& c = GetParam();
    std::vector<Preset*> presets;
    for (int n = c.first; n <= 3; ++n) {
        preset(n).loopRec = c.recorded[static_cast<std::size_t>(n - 1)];
        presets.push_back(&preset(n));
    }
    QStringList files;
    for (int i = 0; i < c.files; ++i)
        files.append(QStringLiteral("/f/%1.wav").arg(i));
    std::vector<std::pair<int, int>> got;
    for (const MultiFileDrop::Placement& p : MultiFileDrop::plan(presets, files, c.intoLoop))
        got.emplace_back(p.presetNum, p.loop);
    EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanTest,
    ::testing::Values(
        PlanCase{"AllEmptyOnePerPreset",
                 {{false, false}, {false, false}, {false, false}},
                 1,
                 3,
                 {{1, 1}, {2, 1}, {3, 1}}},
        PlanCase{"LoopTwoBesideARecordedLoopOne",
                 {{true, false}, {false, false}, {false, false}},
                 1,
                 3,
                 {{1, 2}, {2, 1}, {3, 1}}},
        PlanCase{
            "FullPresetsAreSkipped", {{true, true}, {true, true}, {false, false}}, 1, 1, {{3, 1}}},
        PlanCase{"FromTheSecondPresetWithoutRoomForTheLast",
                 {{false, false}, {false, false}, {true, false}},
                 2,
                 4,
                 {{2, 1}, {3, 2}, {0, 0}, {0, 0}}},
        // Dropped on a load button: its loop first, held audio or not, then the empty ones.
        PlanCase{"OnTheButtonOfALoopThatHoldsAudio",
                 {{true, false}, {false, false}, {false, false}},
                 1,
                 3,
                 {{1, 1}, {1, 2}, {2, 1}},
                 1},
        PlanCase{"OnLoopTwosButtonOfAFullPreset",
                 {{true, true}, {true, true}, {false, false}},
                 1,
                 2,
                 {{1, 2}, {3, 1}},
                 2}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return info.param.name; });

TEST(MultiFileDropNames, LocalFilesInTheOrderAFileManagerListsThem) {
    const QList<QUrl> urls{QUrl::fromLocalFile("/a/take 10.wav"),
                           QUrl(QStringLiteral("https://example.com/take 0.wav")),
                           QUrl::fromLocalFile("/b/Take 2.wav"),
                           QUrl::fromLocalFile("/c/take 02b.wav"),
                           QUrl::fromLocalFile("/a/intro.wav"),
                           QUrl::fromLocalFile("/a/take 9.wav")};
    // Only the file name counts, not the folder, and neither does its case. Numbers compare by
    // value: 2, 02b, 9, 10, where plain text order would put "10" before "9". The web address is
    // dropped; had it stayed, its "take 0" would stand right after the intro.
    EXPECT_EQ(MultiFileDrop::localFilesInNameOrder(urls),
              (QStringList{"/a/intro.wav", "/b/Take 2.wav", "/c/take 02b.wav", "/a/take 9.wav",
                           "/a/take 10.wav"}));
}

// Files that are not audio, have too many channels, claim a huge length or cannot be read are
// named in the offer and the summary; the good ones load; nobody's file changes.
TEST_F(MultiFileDropTest, RefusedFilesAreNamedAndTheRestLoad) {
    const fs::path text = tmp / "a notes.wav";
    std::ofstream(text) << "not audio at all";
    const std::string channels = wavFile("b three.wav", 2000, 3);
    // A header that claims two billion frames, with a few bytes of audio behind it.
    const fs::path huge = tmp / "c huge.wav";
    {
        const std::string model = wavFile("model.wav", 10);
        const Bytes modelBytes = readFile(model);
        std::string bytes(modelBytes.begin(), modelBytes.end());
        ASSERT_GE(bytes.size(), 44u);
        const std::uint32_t claimed = 0x7ffffff0u;
        for (int i = 0; i < 4; ++i)
            bytes[40 + i] = static_cast<char>(claimed >> (8 * i));
        std::ofstream(huge, std::ios::binary) << bytes;
        fs::remove(model);
    }
    const fs::path locked = tmp / "d locked.wav";
    fs::copy_file(wavFile("source.wav"), locked);
    fs::permissions(locked, fs::perms::none);
    const std::string good = wavFile("e good.wav");
    const QStringList files{QString::fromStdString(good), QString::fromStdString(text.string()),
                            QString::fromStdString(channels), QString::fromStdString(huge.string()),
                            QString::fromStdString(locked.string())};
    std::map<QString, Bytes> before;
    for (const QString& f : files)
        if (f != QString::fromStdString(locked.string()))
            before[f] = readFile(f.toStdString());

    QString offered;
    bool plannedInView = false;
    ModalHandler volume(
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<VolumeDialog*>(modal);
            offered = dialog->target->text();
            // Every line of the plan in view, wrapped where it is longer than the dialog.
            QLabel* plan = dialog->target;
            plannedInView = plan->wordWrap() &&
                            plan->height() >= plan->heightForWidth(plan->width()) &&
                            dialog->height() <= dialog->screen()->availableGeometry().height();
            dialog->acceptButton->click();
        },
        [](QWidget* modal) { return qobject_cast<VolumeDialog*>(modal) != nullptr; });
    drop(files);
    EXPECT_TRUE(plannedInView);
    fs::permissions(locked, fs::perms::owner_all);

    // Root reads any file: the locked one then loads too, into the next empty loop.
    const bool root = ::geteuid() == 0;
    EXPECT_TRUE(offered.startsWith(root ? "Load 2 of 5 files:" : "Load 1 of 5 files:"))
        << offered.toStdString();
    ASSERT_FALSE(popups.empty());
    const QString summary = popups.back().second;
    EXPECT_EQ(popups.back().first, "Loops Loaded");
    for (const char* refused :
         {"a notes.wav: not loaded", "b three.wav: not loaded", "c huge.wav: not loaded"})
        EXPECT_TRUE(summary.contains(refused)) << refused << "\n" << summary.toStdString();
    // Each reason whole on its line, the converter's words after the message, in the offer as
    // in the summary.
    const QString unread = lineAbout(summary, "a notes.wav");
    EXPECT_TRUE(unread.contains(QRegularExpression("could not be read as audio: \\S.*\\)$")))
        << unread.toStdString();
    EXPECT_EQ(lineAbout(offered, "a notes.wav"), unread);
    EXPECT_TRUE(summary.contains(QStringLiteral("e good.wav \u2192 ")));
    // The good file is in the first empty loop; nothing else was written but the loads.
    EXPECT_GT(length(1, 1), 0);
    EXPECT_EQ(length(2, 1) > 0, root);
    EXPECT_EQ(length(3, 1), 0);
    for (const auto& [file, bytes] : before)
        EXPECT_EQ(readFile(file.toStdString()), bytes) << file.toStdString();
}

TEST_F(MultiFileDropTest, ACancelledOfferWritesNothing) {
    const QStringList files{QString::fromStdString(wavFile("one.wav")),
                            QString::fromStdString(wavFile("two.wav"))};
    const std::string hash = card.contentHash();
    ModalHandler cancel = answerVolume(100, false);
    drop(files);
    EXPECT_TRUE(cancel.handled());
    EXPECT_TRUE(log->sectors.empty());
    EXPECT_EQ(card.contentHash(), hash);
    EXPECT_TRUE(popups.empty());
    EXPECT_EQ(connection.progressDialog(), nullptr);
}

// A card that fails the first load: the rest are not tried, the summary says so and no progress
// dialog is left.
TEST_F(MultiFileDropTest, AFailingCardStopsTheRest) {
    const QStringList files{QString::fromStdString(wavFile("one.wav")),
                            QString::fromStdString(wavFile("two.wav")),
                            QString::fromStdString(wavFile("three.wav"))};
    log->failWrites = true;
    ModalHandler volume = answerVolume(100);
    drop(files);
    EXPECT_EQ(connection.progressDialog(), nullptr);
    ASSERT_FALSE(popups.empty());
    const QString summary = popups.back().second;
    EXPECT_TRUE(summary.contains("one.wav: not loaded into")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("two.wav: not loaded (the load before it failed)"));
    EXPECT_TRUE(summary.contains("three.wav: not loaded (the load before it failed)"));
    EXPECT_FALSE(preset(2).loopRec[0]);
}

TEST_F(MultiFileDropTest, ThreeFilesShareOneProgressDialogAndOneVolume) {
    const QStringList files{QString::fromStdString(wavFile("c.wav")),
                            QString::fromStdString(wavFile("a.wav")),
                            QString::fromStdString(wavFile("b.wav"))};
    int dialogs = 0;
    QTimer poll;
    LProgressDialog* last = nullptr;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (connection.progressDialog() && connection.progressDialog() != last) {
            last = connection.progressDialog();
            ++dialogs;
        }
    });
    poll.start(1);
    ModalHandler volume = answerVolume(50);
    drop(QStringList{files[1], files[2], files[0]}, 1); // a, b, c from preset 2 on
    EXPECT_EQ(dialogs, 1);
    for (int slot : {2, 3})
        EXPECT_EQ(length(slot, 1), 1920 * 2) << slot;
    EXPECT_EQ(length(1, 1), 0);
    ASSERT_FALSE(popups.empty());
    EXPECT_TRUE(popups.back().second.contains("c.wav: no empty loop left"))
        << popups.back().second.toStdString();
}

// Several files dropped on a load button go into its loop and the empty ones after it, with
// the offer and the summary of a drop on the panels.
TEST_F(MultiFileDropTest, SeveralFilesOnALoadButtonStartAtItsLoop) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(wavFile("c.wav"))),
                  QUrl::fromLocalFile(QString::fromStdString(wavFile("a.wav"))),
                  QUrl::fromLocalFile(QString::fromStdString(wavFile("b.wav")))});
    // The panels in one window, as the editor shows them.
    QWidget window;
    LoadButton* button = panels[1]->audioWidget->toLoop1Load;
    for (auto& panel : panels)
        panel.release()->setParent(&window);
    panels.clear();
    QString offered;
    ModalHandler volume(
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<VolumeDialog*>(modal);
            offered = dialog->target->text();
            dialog->acceptButton->click();
        },
        [](QWidget* modal) { return qobject_cast<VolumeDialog*>(modal) != nullptr; });
    ASSERT_TRUE(button->isEnabled());
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The load runs once the drop is over; its summary is the sign it ran.
    for (int i = 0; i < 1000 && popups.empty(); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(offered.startsWith("Load 2 of 3 files:")) << offered.toStdString();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].first, "Loops Loaded");
    const QString summary = popups[0].second;
    EXPECT_TRUE(summary.contains(QStringLiteral("a.wav \u2192 %1, Loop 1")
                                     .arg(QString::fromStdString(preset(2).presetTitle))))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains("c.wav: no empty loop left")) << summary.toStdString();
    EXPECT_EQ(length(1, 1), 0) << "the preset before the button's is left alone";
    EXPECT_EQ(length(2, 1), 1920 * 2);
    EXPECT_EQ(length(3, 1), 1920 * 2);

    // Dropped again on the same button, whose loop now holds audio: the first file goes there
    // only on the user's word (here: No), the next into loop 2 beside it.
    const std::string kept = card.contentHash();
    QMimeData again;
    again.setUrls({QUrl::fromLocalFile(QString::fromStdString(wavFile("d.wav", 1000))),
                   QUrl::fromLocalFile(QString::fromStdString(wavFile("e.wav")))});
    ModalHandler volumeAgain = answerVolume(100);
    int questions = 0;
    ModalHandler keep(
        [&](QWidget* modal) {
            ++questions;
            qobject_cast<QMessageBox*>(modal)->button(QMessageBox::No)->click();
        },
        [](QWidget* modal) { return qobject_cast<QMessageBox*>(modal) != nullptr; });
    QDragEnterEvent enterAgain(QPoint(5, 5), Qt::CopyAction, &again, Qt::LeftButton,
                               Qt::NoModifier);
    QApplication::sendEvent(button, &enterAgain);
    QDropEvent second(QPointF(5, 5), Qt::CopyAction, &again, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &second);
    for (int i = 0; i < 1000 && popups.size() < 2; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(popups[1].second.contains("d.wav: not loaded")) << popups[1].second.toStdString();
    EXPECT_EQ(length(2, 1), 1920 * 2) << "loop 1 kept its audio";
    EXPECT_EQ(length(2, 2), 1920 * 2);
    EXPECT_NE(card.contentHash(), kept);
}
