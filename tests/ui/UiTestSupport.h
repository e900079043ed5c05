// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/shell/EditorContext.h"
#include "model/LooperHW.h"
#include "tests/DiskIO/CardImage.h"
#include "tests/DiskIO/ToldMessages.h"
#include "tests/app/shell/ModalAnswerer.h"
#include "tests/model/ModelTestSupport.h"

#include <QString>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// Answers the next volume dialog: the slider moved to `position`, then "Load" (or a close).
ModalHandler answerVolume(int position, bool load = true, QString* titleBefore = nullptr,
                          QString* titleAfter = nullptr);
// Answers the next file dialog: types the path into its file name box and presses Return.
// The dialog's caption and the proposed name are kept when asked for.
ModalHandler answerFileDialog(const QString& path, QString* caption = nullptr,
                              QString* proposed = nullptr);

// The sox stand-in of the tests' resource directory logs each command line it passes on to
// the real sox; these read and clear that log.
std::vector<std::string> soxCommands();
void clearSoxCommands();

// A card image of `presets` presets loaded as the editor loads it, made the connection's
// looper being edited, with a temporary directory of the run.
class EditorTest : public ::testing::Test {
  protected:
    explicit EditorTest(int presets = 3);
    void SetUp() override;
    void TearDown() override;
    // Reloads the model from the card (after direct edits of the image).
    void reload();
    // A 24-bit stereo WAV file of `frames` frames of a quiet noise, in the temporary folder.
    std::string wavFile(const std::string& name, int frames = 2000, int channels = 2);
    Preset& preset(int n) { return *looper->Presets[static_cast<std::size_t>(n)]; }

    CardImage card;
    std::shared_ptr<WriteLog> log = std::make_shared<WriteLog>();
    std::unique_ptr<LooperHW> looper;
    std::filesystem::path tmp;
    // Every popup of the controller (the model's and the transfers' included), title and text.
    std::vector<std::pair<QString, QString>> popups;
    EditorContext& context = EditorContext::application();
    ToldMessages told_{[this](const std::string& title, const std::string& text) {
        popups.emplace_back(QString::fromStdString(title), QString::fromStdString(text));
    }};
};
