// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/ui/UiTestSupport.h"

#include "app/shell/LController.h"
#include "app/shell/LooperConnection.h"
#include "audio/OverviewCache.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/support/TestFolder.h"
#include "ui/VolumeDialog.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <fstream>
#include <sndfile.h>

// Helpers that let widget tests answer modal dialogs, read the log of sox runs and edit a loaded
// card image. Both answer functions pair an action with a predicate that picks out their dialog
// type by qobject_cast. EditorTest owns the model through looper and lends the connection a raw
// pointer to it, so that pointer is cleared before the model is destroyed. The sox log outlives a
// single test, which is why SetUp empties it.
ModalHandler answerVolume(int position, bool load, QString* titleBefore, QString* titleAfter) {
    return ModalHandler(
        [=](QWidget* modal) {
            auto* dialog = qobject_cast<VolumeDialog*>(modal);
            ASSERT_NE(dialog, nullptr)
                << "not the volume dialog: " << modal->metaObject()->className();
            // Read on both sides of setValue, so a test can compare what moving the slider did to
            // the title.
            if (titleBefore)
                *titleBefore = dialog->toAdvOpts->title();
            dialog->volSld->setValue(position);
            if (titleAfter)
                *titleAfter = dialog->toAdvOpts->title();
            if (load)
                dialog->acceptButton->click();
            else
                dialog->close();
        },
        [](QWidget* modal) { return qobject_cast<VolumeDialog*>(modal) != nullptr; });
}

ModalHandler answerFileDialog(const QString& path, QString* caption, QString* proposed) {
    return ModalHandler(
        [=](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr) << "not a file dialog: " << modal->metaObject()->className();
            // This is the object name inside Qt's own widget dialog; a native platform dialog has
            // no such child to type into.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            if (caption)
                *caption = dialog->windowTitle();
            // Must be read before setText replaces the proposal.
            if (proposed)
                *proposed = name->text();
            name->setText(path);
            QTest::keyClick(name, Qt::Key_Return);
        },
        [](QWidget* modal) { return qobject_cast<QFileDialog*>(modal) != nullptr; });
}

namespace {

std::string soxLogPath() {
    return qEnvironmentVariable("CUEBENCH_RESOURCES").toStdString() + "/sox.log";
}

} // namespace

std::vector<std::string> soxCommands() {
    std::vector<std::string> lines;
    // If no log exists yet, the stream fails to open and the list comes back empty.
    std::ifstream in(soxLogPath());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void clearSoxCommands() {
    std::filesystem::remove(soxLogPath());
}

EditorTest::EditorTest(int presets) : card(1ull << 30, presets) {}

void EditorTest::SetUp() {
    nameAllSlots(card);
    tmp = testFolder("cuebench-ui");
    std::filesystem::create_directories(tmp);
    reload();
    connection.tmpdir = QString::fromStdString(tmp.string());
    clearSoxCommands();
    controller.divertTo(&told_);
}

void EditorTest::TearDown() {
    controller.divertTo(nullptr);
    // Cleared before looper.reset(), or the connection would point at a destroyed model.
    connection.looper = nullptr;
    connection.tmpdir.clear();
    looper.reset();
    std::filesystem::remove_all(tmp);
}

void EditorTest::reload() {
    connection.looper = nullptr;
    looper.reset();
    looper = loadLooper(card, log);
    // As the editor does: its changes mark the loops they write where the overviews look.
    looper->edits().followLoops(overviewCacheFolder());
    connection.looper = looper.get();
    // Emptied last, so a test finds only the writes made after loading.
    log->clear();
}

std::string EditorTest::wavFile(const std::string& name, int frames, int channels) {
    const std::filesystem::path path = tmp / name;
    // Samples are counted per channel: 2000 stereo frames need 4000.
    writeTestWav(path, noise(static_cast<std::size_t>(frames) * channels, 1 << 20), channels, 44100,
                 SF_FORMAT_PCM_24);
    return path.string();
}
