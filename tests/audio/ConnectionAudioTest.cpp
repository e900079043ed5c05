// SPDX-License-Identifier: GPL-3.0-or-later
// The connection's audio operations with the real progress dialog and the controller's popups.
#include "app/shell/LController.h"
#include "app/shell/LProgressBar.h"
#include "app/shell/LooperConnection.h"
#include "audio/AudioMessages.h"
#include "model/LooperHW.h"
#include "model/Preset.h"
#include "tests/DiskIO/ToldMessages.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/support/PrivateDataHome.h"
#include "tests/support/QuietDiagnostics.h"

#include <QApplication>
#include <QMainWindow>
#include <QProgressBar>
#include <fstream>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace {

// Runs the global connection's load and save against a looper built on a card image of its own,
// with popups collected in memory. The controller and the connection outlive each test, so SetUp
// points them at this fixture's members and TearDown takes those pointers away before the members
// are destroyed.
class ConnectionAudio : public ::testing::Test {
  protected:
    void SetUp() override {
        controller.setMainWindow(&window);
        controller.divertTo(&told);
        connection.loopers.clear();
        connection.loopers.emplace_back(
            "Quorvale Looper", std::make_unique<LooperHW>("Quorvale Looper", card.openLooper()));
        // Borrowed pointer: connection.loopers owns the looper, so TearDown nulls this before it
        // clears the list.
        connection.looper = connection.loopers[0].second.get();
        connection.tmpdir = QString::fromStdString(tmp.path().string());
    }
    void TearDown() override {
        controller.divertTo(nullptr);
        controller.setMainWindow(nullptr);
        connection.looper = nullptr;
        connection.loopers.clear();
    }

    QMainWindow window;
    CardImage card{128ull << 20, 2};
    TempDir src, tmp;
    std::vector<std::pair<std::string, std::string>> popups;
    bool dialogOpenAtPopup = false;
    // Stands in for the popup window and runs during the call that raises the popup, which lets it
    // see whether the progress dialog still exists at that moment.
    ToldMessages told{[this](const std::string& title, const std::string& text) {
        popups.emplace_back(title, text);
        // Popups come after the dialog has gone.
        dialogOpenAtPopup = connection.progressDialog() != nullptr;
    }};
};

} // namespace

TEST_F(ConnectionAudio, LoadAndSaveThroughTheDialog) {
    // 24576 samples are 12288 stereo frames, or 96 whole blocks of 128, so the import rounds
    // nothing off. A peak under 8388607 also keeps the export unscaled. The exact comparison at
    // the end needs both.
    const auto samples = noise(2 * 4096 * 3, 8000000, 5);
    writeTestWav(src / "take.wav", samples, 2, 44100, SF_FORMAT_PCM_24);
    connection.loadAudioToSlot(1, 1, QString::fromStdString((src / "take.wav").string()), false);
    EXPECT_TRUE(popups.empty());
    EXPECT_EQ(connection.progressDialog(), nullptr);
    // The loop numbered 1 in the call is index 0 in loopRec.
    EXPECT_TRUE(connection.looper->Presets[1]->loopRec[0]);

    connection.saveAudioFromSlot(1, 1, QString::fromStdString((src / "back.wav").string()));
    EXPECT_EQ(connection.progressDialog(), nullptr);
    EXPECT_EQ(readTestWav(src / "back.wav").samples, samples);
}

TEST_F(ConnectionAudio, FailuresArePoppedUpAfterTheDialogCloses) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load reads it.
    std::ofstream(src / "notes.txt") << "not audio";
    connection.loadAudioToSlot(1, 2, QString::fromStdString((src / "notes.txt").string()), false);
    // The folder "no" is never created, so the output file cannot be opened.
    connection.saveAudioFromSlot(1, 1, QString::fromStdString((src / "no" / "x.wav").string()));
    // Stops the test here if a popup is absent, since the next lines index both entries.
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[0].first, AudioMessages::LOAD_AUDIO_ERROR);
    EXPECT_EQ(popups[1].first, AudioMessages::AUDIO_SAVE_ERROR);
    EXPECT_FALSE(dialogOpenAtPopup);
    EXPECT_EQ(connection.progressDialog(), nullptr);
}

int main(int argc, char** argv) {
    const PrivateDataHome home;
    // Qt reads the platform name when QApplication is constructed, so this has to come first. A
    // platform or display that is already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Must exist before the tests run, because each fixture constructs a QMainWindow and Qt allows
    // no widget without an application.
    QApplication app(argc, argv);
    controller.setApplication(&app);
    quietDiagnosticsUnlessAsked();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
