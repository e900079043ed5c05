// SPDX-License-Identifier: GPL-3.0-or-later
// Saving a loop: the plain click on a save button, the deferred save of the drag payload, and
// the mouse state it asks.
#include "DiskIO/system/Platform.h"
#include "app/shell/LooperConnection.h"
#include "model/Preset.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/MousePressed.h"
#include "ui/SaveButton.h"
#include "ui/SaveMimeData.h"

#include <QDrag>
#include <QFileDialog>
#include <QGuiApplication>
#include <QTest>
#include <QUrl>
#include <filesystem>

namespace {

// Follows a loop out of the program by both routes of a save button: a press or key that opens the
// save dialog, and a drag payload that holds its save callback back until the drop. The payload
// decides at each request for its URLs, from the mouse state and the request counter
// ret_data_count. That counter, the mouse state and the system name outlive a single test, so the
// payload's fixture resets them in TearDown.
class SaveButtonTest : public EditorTest {};

TEST_F(SaveButtonTest, APlainClickOpensTheSaveDialogAndLeavesAnEmptyFileInTmpdir) {
    // Gives loop 1 audio to export; the file size checked at the end comes from this load.
    ASSERT_EQ(
        connection.loadAudioToSlot(1, 1, QString::fromStdString(wavFile("song.wav", 1000)), false),
        TransferOutcome::Done);
    SaveButton button(context, &preset(1), 1, QStringLiteral("Drag Me For Loop 1"));
    const std::string name = preset(1).getLoopFileName(1);
    const std::filesystem::path out = tmp / "saved" / "loop.wav";
    std::filesystem::create_directories(out.parent_path());

    QString caption, proposed;
    // Installed before the press, because the dialog opens and is answered inside mousePress.
    ModalHandler dialog =
        answerFileDialog(QString::fromStdString(out.string()), &caption, &proposed);
    // Any count other than 0 would do: it shows that the press starts the counter afresh.
    ret_data_count = 3;
    QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_TRUE(dialog.handled());
    EXPECT_EQ(caption, "Save Loop 1 Audio");
    EXPECT_EQ(proposed.toStdString(), name);
    EXPECT_EQ(ret_data_count, 0);
    // No release event was sent, so the button has to come up by itself.
    EXPECT_FALSE(button.isDown());

    ASSERT_TRUE(std::filesystem::exists(tmp / name));
    // The file under the loop's own name stays empty, as the audio goes to the path chosen in the
    // dialog: 44 header bytes and 896 * 6 = 5376 bytes of frames, 5420 in all.
    EXPECT_EQ(std::filesystem::file_size(tmp / name), 0u);
    // 1000 frames load as 896; the export holds them at 6 bytes a frame.
    EXPECT_EQ(std::filesystem::file_size(out), 44u + 896u * 6u);
}

TEST_F(SaveButtonTest, ACancelledSaveDialogWritesNothingButTheEmptyFile) {
    SaveButton button(context, &preset(1), 2, QStringLiteral("Drag Me For Loop 2"));
    ModalHandler dialog([](QWidget* modal) { modal->close(); });
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_TRUE(dialog.handled());
    // Counts the entries directly in tmp. No WAV file is made in this test, so the one entry is
    // the empty file.
    const auto entries = std::distance(std::filesystem::directory_iterator(tmp),
                                       std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 1);
    // Cancelling is not an error and shows no popup.
    EXPECT_TRUE(popups.empty());
}

// From the keyboard: Space and Return on a focused "Drag Me" button open its save dialog, which
// lists audio files and opens in the folder the last file was chosen in.
TEST_F(SaveButtonTest, SpaceAndReturnOpenTheSaveDialogInTheLastFolder) {
    ASSERT_EQ(
        connection.loadAudioToSlot(1, 1, QString::fromStdString(wavFile("song.wav", 1000)), false),
        TransferOutcome::Done);
    SaveButton button(context, &preset(1), 1, QStringLiteral("Drag Me For Loop 1"));
    const std::filesystem::path folder = tmp / "chosen";
    std::filesystem::create_directories(folder);
    // The order matters: the Space pass saves into the folder, and the Return pass then expects
    // its dialog to open there.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Space ? "Space" : "Return");
        const std::filesystem::path out =
            folder / (key == Qt::Key_Space ? "space.wav" : "return.wav");
        // Declared outside the block so that they can be checked after the handler is gone.
        QString directory, filter;
        {
            // Closes the dialog after noting its folder and filter; the second argument limits the
            // handler to file dialogs. The block ends its life before the next handler is
            // installed.
            ModalHandler dialog(
                [&](QWidget* modal) {
                    auto* files = qobject_cast<QFileDialog*>(modal);
                    ASSERT_NE(files, nullptr);
                    directory = files->directory().absolutePath();
                    filter = files->nameFilters().join(";;");
                    modal->close();
                },
                [](QWidget* modal) { return qobject_cast<QFileDialog*>(modal) != nullptr; });
            QTest::keyClick(&button, key);
            EXPECT_TRUE(dialog.handled());
        }
        {
            // The first dialog was closed; the second saves.
            ModalHandler save = answerFileDialog(QString::fromStdString(out.string()));
            QTest::keyClick(&button, key);
            EXPECT_TRUE(save.handled());
        }
        EXPECT_TRUE(std::filesystem::exists(out));
        EXPECT_TRUE(filter.startsWith("Audio files (*.wav")) << filter.toStdString();
        // In the Space pass nothing had been saved to the folder when its first dialog opened, so
        // the check waits for the second pass.
        if (key == Qt::Key_Return) {
            EXPECT_EQ(directory.toStdString(), folder.string()) << "the last folder is kept";
        }
    }
}

// A placeholder that cannot be made leaves no drag object behind.
TEST_F(SaveButtonTest, AFailedPlaceholderMakesNoDrag) {
    SaveButton button(context, &preset(1), 1, QStringLiteral("Drag Me For Loop 1"));
    const QString saved = connection.tmpdir;
    // This folder is never created, so the empty file cannot be made in it. The real path is put
    // back right after the press.
    connection.tmpdir = QString::fromStdString((tmp / "gone").string());
    QTest::mousePress(&button, Qt::LeftButton);
    connection.tmpdir = saved;
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].first, "Audio Save Error");
    EXPECT_TRUE(button.findChildren<QDrag*>().isEmpty());
}

// A mouse state the test sets.
bool buttonDown = true;
// Given to MousePressed::setState in place of the real mouse. It reads buttonDown at each call, so
// a test can release the button between two requests.
bool standInState() {
    return buttonDown;
}

class SaveMimeDataTest : public ::testing::Test {
  protected:
    void TearDown() override {
        MousePressed::setState(nullptr);
        Platform::setOsName(std::nullopt);
        ret_data_count = 0;
    }
    // One data request of the kind a drop target makes; the URL must come back every time.
    void request(SaveMimeData& payload) {
        // Asking for the URLs is what the payload counts as a request, and the save callback may
        // run inside this call.
        const QList<QUrl> urls = payload.urls();
        ASSERT_EQ(urls.size(), 1);
        EXPECT_EQ(urls[0], QUrl::fromLocalFile(QStringLiteral("/tmp/x.wav")));
    }
};

TEST_F(SaveMimeDataTest, SavesOnceAtTheFirstRequestAfterTheRelease) {
    // Selects the way that waits for the release; under "Darwin" the number of requests decides
    // instead.
    Platform::setOsName("Linux");
    MousePressed::setState(standInState);
    SaveMimeData payload;
    payload.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/x.wav"))});
    int runs = 0;
    payload.add_callback([&] { ++runs; });
    // Set here and not left to its initial value, because the variable is global and this test
    // ends with it false.
    buttonDown = true;
    // Eight requests go past the six that trigger a save on macOS, so a count alone must not start
    // it here.
    for (int i = 0; i < 8; ++i)
        request(payload);
    EXPECT_EQ(runs, 0) << "never while the button is down, however many requests";
    EXPECT_EQ(ret_data_count, 8);
    buttonDown = false;
    // The ninth request is the first with the button up: it runs the callback once and sets the
    // counter back to 0.
    request(payload);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ret_data_count, 0);
    request(payload);
    request(payload);
    EXPECT_EQ(runs, 1) << "later requests of the same drag only return the URL";
}

TEST_F(SaveMimeDataTest, OnMacOSSavesAtTheSixthRequest) {
    Platform::setOsName("Darwin");
    MousePressed::setState(nullptr); // chosen again, by the new name
    SaveMimeData payload;
    payload.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/x.wav"))});
    std::vector<int> runAt;
    // Used as the loop variable below and captured by reference, so the callback notes the number
    // of the request it runs in.
    int requests = 0;
    payload.add_callback([&] { runAt.push_back(requests); });
    // Twelve is twice six: a save repeated every six requests would give {6, 12} and fail.
    for (requests = 1; requests <= 12; ++requests)
        request(payload);
    EXPECT_EQ(runAt, std::vector<int>{6});
}

struct KeyStateCase {
    const char* name;
    // A signed 16-bit value whose sign bit is the high-order bit: -32768 has just that bit set,
    // -32767 also has the lowest one.
    short state;
    bool down;
};

// Test names show the case name only.
void PrintTo(const KeyStateCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowsKeyState : public ::testing::TestWithParam<KeyStateCase> {};

TEST_P(WindowsKeyState, TheHighOrderBitMarksTheButtonDown) {
    // State 1 has the lowest bit alone and must count as up, so comparing with 0 would not be
    // enough.
    EXPECT_EQ(MousePressed::windowsKeyStateIsDown(GetParam().state), GetParam().down);
}

INSTANTIATE_TEST_SUITE_P(States, WindowsKeyState,
                         ::testing::Values(KeyStateCase{"Up", 0, false},
                                           KeyStateCase{"UpToggled", 1, false},
                                           KeyStateCase{"Down", -32768, true},
                                           KeyStateCase{"DownToggled", -32767, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MousePressedTest, EachSystemIsAskedItsOwnWay) {
    // The state for macOS reports the button as down, so a release cannot be seen there; this is
    // why the payload counts requests on that system.
    EXPECT_TRUE(MousePressed::stateFor("Darwin")());
    EXPECT_FALSE(MousePressed::stateFor("Windows")()) << "no Windows key state here";
    // Offscreen there is no X server: Qt's own state.
    EXPECT_EQ(MousePressed::stateFor("Linux")(),
              QGuiApplication::mouseButtons().testFlag(Qt::LeftButton));
}

} // namespace
