// SPDX-License-Identifier: GPL-3.0-or-later
// The loop audio controls: layout, the enabling rule, the volume dialog, and loading by
// dialog and by drop through the real import (sox).
#include "app/shell/LController.h"
#include "model/Preset.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/LPresetAudioWidget.h"
#include "ui/LoadButton.h"
#include "ui/SaveButton.h"
#include "ui/VolumeDialog.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QUrl>
#include <fstream>
#include <optional>

namespace {

// Drives the loop audio widget through its buttons, dropped files and modal dialogs, and checks
// the outcome in four places: button states, captured popups, the logged converter commands and
// the card. A load blocks inside its own dialogs, so the handler that answers a dialog has to
// exist before the load starts. A load runs the checks first, then asks for the volume, then
// converts and writes; the tests tell these stages apart by which commands were logged by then.
// Parameterized suites repeat one load with different answers, slider positions and drop contents.
class AudioControlsTest : public EditorTest {
  protected:
    // Counts the accessed signals of both load buttons.
    void watchAccessed(LPresetAudioWidget& audio) {
        // The lambda has no context object, so the connection lasts as long as the button. The
        // widget is a local of the test and goes before the fixture, which keeps the captured this
        // valid.
        for (LoadButton* b : {audio.toLoop1Load, audio.toLoop2Load})
            QObject::connect(b, &LoadButton::accessed, [this] { ++accessed; });
    }
    // The converter command lines (the probes have no "gain").
    std::vector<std::string> conversions() const {
        std::vector<std::string> found;
        // The spaces around the word keep a file name such as "again.wav" from counting as a
        // conversion.
        for (const std::string& line : soxCommands())
            if (line.find(" gain ") != std::string::npos)
                found.push_back(line);
        return found;
    }
    // GoogleTest builds a new fixture for each test, so the count starts at 0 every time.
    int accessed = 0;
};

TEST_F(AudioControlsTest, LaysOutTwoGroupsOfTwoButtons) {
    LPresetAudioWidget audio(context, &preset(1));
    EXPECT_EQ(audio.toLoop1Load->text(), "Drop Loop 1 Here");
    EXPECT_EQ(audio.toLoop2Load->text(), "Drop Loop 2 Here");
    EXPECT_EQ(audio.fromLoop1Save->text(), "Drag Me For Loop 1");
    EXPECT_EQ(audio.fromLoop2Save->text(), "Drag Me For Loop 2");
    EXPECT_EQ(audio.fromLoop1Save->objectName(), "fromLoop1Save");
    EXPECT_EQ(audio.fromLoop2Save->objectName(), "fromLoop2Save");
    // The buttons' parents are the groups, so these are the width limits of the load group and the
    // save group.
    EXPECT_EQ(audio.toLoop1Load->parentWidget()->maximumWidth(), 170);
    EXPECT_EQ(audio.fromLoop1Save->parentWidget()->maximumWidth(), 190);
    EXPECT_EQ(audio.toLoop2Load->font().family(), "Source Code Pro");
    EXPECT_TRUE(audio.toLoop1Load->acceptDrops());
}

TEST_F(AudioControlsTest, ALoadEnablesLoopTwoAndTheSaveOfLoopOne) {
    LPresetAudioWidget audio(context, &preset(1));
    // Sets the starting state from the empty preset. After this the test never calls it again: the
    // later changes have to come from the load itself.
    audio.setButtonsEnabled();
    watchAccessed(audio);
    EXPECT_TRUE(audio.toLoop1Load->isEnabled());
    EXPECT_FALSE(audio.toLoop2Load->isEnabled());
    EXPECT_FALSE(audio.fromLoop1Save->isEnabled());
    EXPECT_FALSE(audio.fromLoop2Save->isEnabled());

    // The load does not return until the volume dialog is answered, so the handler is set up first
    // and stays in scope during the call.
    ModalHandler volume = answerVolume(100);
    audio.toLoop1Load->loadLoop(QString::fromStdString(wavFile("song.wav")));
    EXPECT_TRUE(popups.empty()) << popups.front().second.toStdString();
    EXPECT_EQ(accessed, 1);
    EXPECT_TRUE(audio.toLoop2Load->isEnabled());
    EXPECT_TRUE(audio.fromLoop1Save->isEnabled());
    // Loop 2 may now be loaded but holds nothing yet, so there is nothing to save from it.
    EXPECT_FALSE(audio.fromLoop2Save->isEnabled());
    EXPECT_EQ(cardSlotHeader(card, 1)["Loop"][0]["Length"].toInt(), 1920 * 2);
}

TEST_F(AudioControlsTest, ARefusedLoadStillAppliesTheRule) {
    LPresetAudioWidget audio(context, &preset(1));
    watchAccessed(audio);
    audio.toLoop2Load->setEnabled(true); // stale
    // Refused by the checks: no volume is asked for.
    audio.toLoop1Load->loadLoop(QString::fromStdString(wavFile("three.wav", 2000, 3)));
    // Message boxes are diverted into this list as title and text, so a refusal needs no modal
    // handler.
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].first, "Load Audio Error");
    EXPECT_EQ(accessed, 1);
    // Loop 1 is still empty after the refusal, so the button enabled by hand above has to be
    // disabled again.
    EXPECT_FALSE(audio.toLoop2Load->isEnabled());
    EXPECT_TRUE(conversions().empty());
}

// A write failure the import handles (its popup shown) has returned like a load: the buttons
// follow the model.
TEST_F(AudioControlsTest, AHandledWriteFailureStillAppliesTheRule) {
    LPresetAudioWidget audio(context, &preset(1));
    watchAccessed(audio);
    // Writes fail only during the load; the switch is turned back before the checks.
    log->failWrites = true;
    ModalHandler volume = answerVolume(100);
    audio.toLoop1Load->loadLoop(QString::fromStdString(wavFile("song.wav")));
    log->failWrites = false;
    EXPECT_FALSE(popups.empty());
    EXPECT_EQ(accessed, 1);
    // Compared with the model rather than with a fixed value: the rule is that the button agrees
    // with what the preset says about loop 1 after the failure.
    EXPECT_EQ(audio.toLoop2Load->isEnabled(), preset(1).loopRec[0]);
}

TEST_F(AudioControlsTest, AClosedVolumeDialogLoadsNothing) {
    LPresetAudioWidget audio(context, &preset(1));
    watchAccessed(audio);
    // The false makes the handler close the dialog without accepting it.
    ModalHandler volume = answerVolume(100, false);
    audio.toLoop1Load->loadLoop(QString::fromStdString(wavFile("song.wav")));
    EXPECT_TRUE(volume.handled());
    // A cancelled load does not count as an access, whereas a refused one does.
    EXPECT_EQ(accessed, 0);
    EXPECT_TRUE(conversions().empty()) << "probed only";
    EXPECT_TRUE(log->sectors.empty());
}

// The volume dialog names what is loaded where, opens over the main window and is asked only
// for a file that passed the checks; Cancel loads nothing.
TEST_F(AudioControlsTest, TheVolumeDialogNamesTheFileAndCancelLoadsNothing) {
    // Declared before the audio widget so that it is destroyed after it. Locals go in reverse
    // order, and a parent that went first would try to delete a child that lives on the stack.
    QWidget mainWindow;
    mainWindow.setGeometry(100, 100, 500, 400);
    LPresetAudioWidget audio(context, &preset(1), &mainWindow);
    mainWindow.show();
    watchAccessed(audio);
    const std::string song = wavFile("song.wav");
    QString named;
    QPoint centre;
    // The first function answers the dialog, the second tells which modal widget the handler is
    // for. Text and position are copied out while the dialog is open, for the checks after the
    // load.
    ModalHandler volume(
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<VolumeDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            named = dialog->target->text();
            centre = dialog->frameGeometry().center();
            EXPECT_FALSE(conversions().size()) << "converted before the volume was given";
            EXPECT_EQ(soxCommands().size(), 4u) << "probed first";
            dialog->cancelButton->click();
        },
        [](QWidget* modal) { return qobject_cast<VolumeDialog*>(modal) != nullptr; });
    audio.toLoop1Load->loadLoop(QString::fromStdString(song));
    EXPECT_TRUE(volume.handled());
    EXPECT_EQ(named, QString::fromStdString(preset(1).presetTitle) + ", Loop 1:\nsong.wav");
    // The tolerance covers whole-pixel centres: a width of 500 from x = 100 spans 100 to 599,
    // whose middle 349.5 becomes 349.
    EXPECT_LE((centre - mainWindow.frameGeometry().center()).manhattanLength(), 2);
    EXPECT_EQ(accessed, 0);
    EXPECT_TRUE(conversions().empty());
    EXPECT_TRUE(log->sectors.empty());
}

// A file name with an escape sequence and markup in it: the message box and the volume dialog
// show it as plain text with the escape written out, and nothing is loaded.
TEST_F(AudioControlsTest, AFileNameIsShownAsItIsInTheBoxAndTheDialog) {
    LPresetAudioWidget audio(context, &preset(1));
    // The hex escape ends at the bracket, which is no hex digit, so the name starts with the
    // single byte 0x1b.
    const std::string name = "\x1b[31m<b>loud";
    const std::string notAudio = (tmp / (name + ".wav")).string();
    { std::ofstream(notAudio) << "not audio"; }
    const std::string song = wavFile(name + "-song.wav");
    const QString shown = QStringLiteral("\\x1B[31m<b>loud");

    controller.divertTo(nullptr); // the real box, as the user sees it
    QString boxText;
    // Starts as AutoText so that a box that was never read cannot pass the plain text check.
    Qt::TextFormat format = Qt::AutoText;
    ModalHandler box([&](QWidget* modal) {
        auto* message = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(message, nullptr);
        // The name may stand in either part of the box, so both are searched together.
        boxText = message->text() + message->detailedText();
        format = message->textFormat();
        message->button(QMessageBox::Ok)->click();
    });
    audio.toLoop1Load->loadLoop(QString::fromStdString(notAudio));
    EXPECT_TRUE(box.handled());
    EXPECT_TRUE(boxText.contains(shown)) << boxText.toStdString();
    EXPECT_FALSE(boxText.contains(QChar(0x1b)));
    // Under AutoText Qt could take the <b> in the name for markup and hide it.
    EXPECT_EQ(format, Qt::PlainText);

    QString named;
    ModalHandler volume(
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<VolumeDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            named = dialog->target->text();
            EXPECT_EQ(dialog->target->textFormat(), Qt::PlainText);
            dialog->cancelButton->click();
        },
        [](QWidget* modal) { return qobject_cast<VolumeDialog*>(modal) != nullptr; });
    audio.toLoop1Load->loadLoop(QString::fromStdString(song));
    EXPECT_TRUE(volume.handled());
    // Only the end is compared, because the preset and the loop come before the file name.
    EXPECT_TRUE(named.endsWith(shown + "-song.wav")) << named.toStdString();
    EXPECT_TRUE(log->sectors.empty()) << "nothing was written to the card";
}

struct ReplaceCase {
    const char* name;
    Qt::Key key; // pressed on the question; Key_Y clicks Yes
    // Whether the answer lets the second load go ahead.
    bool replaced;
};

// GoogleTest finds this by the argument's namespace, so it has to stay beside the struct; without
// it a parameter is printed as raw bytes.
void PrintTo(const ReplaceCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplaceQuestion : public AudioControlsTest,
                        public ::testing::WithParamInterface<ReplaceCase> {};

// A loop that holds audio is replaced only after a deliberate Yes; the question comes before
// anything else, the probes included.
TEST_P(ReplaceQuestion, AsksBeforeALoopWithAudioIsReplaced) {
    // The first load has its own scope, so its volume handler is gone before the second load
    // brings up the question.
    LPresetAudioWidget audio(context, &preset(1));
    {
        ModalHandler volume = answerVolume(100);
        audio.toLoop1Load->loadLoop(QString::fromStdString(wavFile("first.wav", 44100 * 3)));
    }
    ASSERT_TRUE(preset(1).loopRec[0]);
    // Forgets the commands of the first load; the checks for an empty list below then speak of the
    // second one alone.
    clearSoxCommands();
    const std::string before = card.contentHash();
    QString title, text;
    ModalHandler question(
        [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            // With No as the default button, a Return pressed without reading declines.
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
            EXPECT_TRUE(soxCommands().empty()) << "probed before the question";
            if (GetParam().key == Qt::Key_Y)
                box->button(QMessageBox::Yes)->click();
            else
                QTest::keyClick(box, GetParam().key);
        },
        [](QWidget* modal) { return qobject_cast<QMessageBox*>(modal) != nullptr; });
    // Optional, because the handler must outlive the if and still be there during the load.
    // Without a Yes no volume dialog is expected, so none is set up.
    std::optional<ModalHandler> volume;
    if (GetParam().replaced)
        volume.emplace(
            [](QWidget* modal) { qobject_cast<VolumeDialog*>(modal)->accept(); },
            [](QWidget* modal) { return qobject_cast<VolumeDialog*>(modal) != nullptr; });
    audio.toLoop1Load->loadLoop(QString::fromStdString(wavFile("second.wav", 1000)));
    EXPECT_TRUE(question.handled());
    EXPECT_EQ(title, "Replace Loop 1");
    // The first file has 3 * 44100 frames, three seconds at 44100 Hz, hence 0:03.
    EXPECT_EQ(text, "Replace Loop 1 of " + QString::fromStdString(preset(1).presetTitle) +
                        "?\nThe 0:03 of audio it holds will be lost.");
    // After a Yes the length comes from the second file: 896 is 7 * 128, the largest multiple of
    // 128 within its 1000 frames. After a refusal the whole card must be unchanged, and not even a
    // probe may have run.
    if (GetParam().replaced) {
        EXPECT_EQ(cardSlotHeader(card, 1)["Loop"][0]["Length"].toInt(), 896 * 2);
    } else {
        EXPECT_EQ(card.contentHash(), before);
        EXPECT_TRUE(soxCommands().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ReplaceQuestion,
                         ::testing::Values(ReplaceCase{"Return", Qt::Key_Return, false},
                                           ReplaceCase{"Escape", Qt::Key_Escape, false},
                                           ReplaceCase{"Yes", Qt::Key_Y, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioControlsTest, LoadsByTheOpenFileDialog) {
    LPresetAudioWidget audio(context, &preset(1));
    const std::string song = wavFile("song.wav");
    QString caption;
    // One click leads through both dialogs in turn, so both handlers have to be waiting before it.
    ModalHandler file = answerFileDialog(QString::fromStdString(song), &caption);
    ModalHandler volume = answerVolume(100);
    QTest::mouseClick(audio.toLoop1Load, Qt::LeftButton);
    EXPECT_EQ(caption, "Load Loop 1 Audio");
    ASSERT_EQ(conversions().size(), 1u);
    EXPECT_NE(conversions()[0].find(song), std::string::npos);
}

TEST(VolumeDialogTest, ShowsTheVolumeInItsTitle) {
    VolumeDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Volume");
    EXPECT_EQ(dialog.minimumWidth(), 200);
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(dialog.isWindow());
    EXPECT_EQ(dialog.volSld->minimum(), 0);
    EXPECT_EQ(dialog.volSld->maximum(), 100);
    EXPECT_EQ(dialog.volSld->value(), 100);
    // The title is in capitals only at full volume. Below that it is in mixed case, with the
    // position divided by 100: 50 gives 0.50.
    EXPECT_EQ(dialog.toAdvOpts->title(), "LOOP LOADING VOLUME: 1.00");
    EXPECT_EQ(dialog.toAdvOpts->styleSheet(), "QGroupBox:title {color: #91CA64;}");
    EXPECT_EQ(dialog.acceptButton->text(), "Load");
    EXPECT_EQ(dialog.cancelButton->text(), "Cancel");
    dialog.volSld->setValue(50);
    EXPECT_EQ(dialog.toAdvOpts->title(), "Loop Loading Volume: 0.50");
    dialog.volSld->setValue(0);
    EXPECT_EQ(dialog.toAdvOpts->title(), "Loop Loading Volume: 0.00");
}

struct VolumeCase {
    const char* name;
    int position;
    // The gain in decibels, as the exact text expected on the command line.
    const char* gain;
};

// Test names show the case name only.
void PrintTo(const VolumeCase& c, std::ostream* os) {
    *os << c.name;
}

class VolumeToImport : public AudioControlsTest,
                       public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(VolumeToImport, TheSliderPositionReachesTheConverterAsAGain) {
    LPresetAudioWidget audio(context, &preset(1));
    ModalHandler volume = answerVolume(GetParam().position);
    audio.toLoop1Load->loadLoop(QString::fromStdString(wavFile("song.wav")));
    ASSERT_EQ(conversions().size(), 1u);
    const std::string command = conversions()[0];
    EXPECT_NE(command.find(std::string(" gain ") + GetParam().gain), std::string::npos) << command;
}

// Half is 20 * log10(0.5), about -6.02 dB, and full volume is 0 dB. Zero has no finite logarithm,
// so a fixed low gain stands for it.
INSTANTIATE_TEST_SUITE_P(Positions, VolumeToImport,
                         ::testing::Values(VolumeCase{"Zero", 0, "-140.0"},
                                           VolumeCase{"Half", 50, "-6.020599913279624"},
                                           VolumeCase{"Full", 100, "0.0"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DropCase {
    const char* name;
    // Fills the drop when the test runs, since the parameters are built before the temporary files
    // exist.
    std::function<void(QMimeData&, const std::vector<std::string>& files)> fill;
    bool entryAccepted;
    int loadedFile; // index of the file converted, -1 for none
};

// Test names show the case name only.
void PrintTo(const DropCase& c, std::ostream* os) {
    *os << c.name;
}

class DropTest : public AudioControlsTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropTest, TakesTheLocalFileOfADrop) {
    const DropCase& c = GetParam();
    // Three files, so that loading the wrong one shows.
    const std::vector<std::string> files = {wavFile("a.wav"), wavFile("b.wav"), wavFile("c.wav")};
    LPresetAudioWidget audio(context, &preset(1));
    LoadButton* button = audio.toLoop1Load;
    // The events keep only a pointer to this, so it has to outlive both of them.
    QMimeData mime;
    c.fill(mime, files);

    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(enter.isAccepted(), c.entryAccepted);
    // Qt sends no drop to a widget that refused the drag on entry, so the case ends here.
    if (!c.entryAccepted)
        return;
    // Moving is offered as well, to check that the button picks copying. A source told that its
    // file was moved may delete the original.
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                    Qt::NoModifier);
    if (c.loadedFile >= 0) {
        ModalHandler volume = answerVolume(100);
        QApplication::sendEvent(button, &drop);
    } else {
        QApplication::sendEvent(button, &drop);
    }
    // A drop let in on entry is accepted even if it holds nothing to load.
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);

    const auto converted = conversions();
    if (c.loadedFile < 0) {
        // Nothing may have been probed either, which rules out a web link handed to the converter.
        EXPECT_TRUE(soxCommands().empty());
        return;
    }
    ASSERT_EQ(converted.size(), 1u);
    // The command must name the expected file and neither of the others: for index 1, b.wav is
    // found and a.wav and c.wav are not.
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(converted[0].find(files[i]) != std::string::npos,
                  static_cast<int>(i) == c.loadedFile)
            << files[i];
}

QList<QUrl> localUrls(const std::vector<std::string>& files) {
    QList<QUrl> urls;
    for (const std::string& f : files)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f)));
    return urls;
}

// In the first case the web link comes before the local file, and that file is the second one
// made. Taking the first link or the first file would both fail.
INSTANTIATE_TEST_SUITE_P(
    Drops, DropTest,
    ::testing::Values(
        DropCase{"TheLocalFileBesideAWebLink",
                 [](QMimeData& m, const auto& files) {
                     m.setUrls(QList<QUrl>{QUrl(QStringLiteral("https://example.com/x.wav"))} +
                               localUrls({files[1]}));
                 },
                 true, 1},
        DropCase{"AWebLinkLoadsNothing",
                 [](QMimeData& m, const auto&) {
                     m.setUrls({QUrl(QStringLiteral("https://example.com/song.wav"))});
                 },
                 true, -1},
        DropCase{
            "TextOnlyIsRefusedOnEntry",
            [](QMimeData& m, const auto& files) { m.setText(QString::fromStdString(files[0])); },
            false, -1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
