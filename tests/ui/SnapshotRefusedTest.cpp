// SPDX-License-Identifier: GPL-3.0-or-later
// A change whose snapshot cannot be kept (the history folder cannot be made, or is gone by the
// time a load takes its snapshot): the card is not written unless the user chooses to go on
// without the safety net, which then holds for the rest of the run.
#include "app/shell/EditorHistory.h"
#include "model/Preset.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/LPresetAudioWidget.h"
#include "ui/LoadButton.h"
#include "ui/MeasureMidi.h"

#include <QSpinBox>
#include <cstdlib>
#include <fstream>

namespace {

struct Answer {
    const char* name;
    bool goOn;
};

void PrintTo(const Answer& a, std::ostream* os) {
    *os << a.name;
}

class SnapshotRefusedTest : public EditorTest, public ::testing::WithParamInterface<Answer> {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        // Below a plain file no folder can be made, not even by root.
        const std::filesystem::path blocker = tmp / "not-a-folder";
        std::ofstream(blocker) << "x";
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            saved_ = old;
        ::setenv("XDG_DATA_HOME", (blocker / "data").c_str(), 1);
        editorHistory.setEditor(&looper->edits());
    }
    void TearDown() override {
        editorHistory.setAsk({});
        editorHistory.setEditor(nullptr);
        if (saved_)
            ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        EditorTest::TearDown();
    }

  private:
    std::optional<std::string> saved_;
};

TEST_P(SnapshotRefusedTest, TheChangeWaitsForTheUsersWord) {
    std::vector<QString> asked;
    editorHistory.setAsk([&](const QString& title, const QString& text, const QString&) {
        asked.push_back(title);
        EXPECT_TRUE(text.contains("The change was not made")) << text.toStdString();
        return GetParam().goOn;
    });
    MeasureMidi midi(&preset(1));
    const int shown = midi.measuresIn->value();
    const std::int64_t ticks = cardSlotHeader(card, 1)["MidiTicksPerLoop"].toInt();

    midi.measuresIn->setValue(shown + 5);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "No Snapshot");
    if (!GetParam().goOn) {
        EXPECT_EQ(cardSlotHeader(card, 1)["MidiTicksPerLoop"].toInt(), ticks);
        EXPECT_EQ(midi.measuresIn->value(), shown) << "the box still shows the change not made";
        EXPECT_TRUE(editorHistory.active());
        return;
    }
    EXPECT_EQ(cardSlotHeader(card, 1)["MidiTicksPerLoop"].toInt(), (shown + 5) * 4 * 24);
    EXPECT_FALSE(editorHistory.active());
    midi.measuresIn->setValue(shown + 6);
    EXPECT_EQ(asked.size(), 1u) << "asked again after the user chose to go on without";
    EXPECT_EQ(cardSlotHeader(card, 1)["MidiTicksPerLoop"].toInt(), (shown + 6) * 4 * 24);
}

// A load takes its snapshot once the file is converted: the history opens, but a file lies
// where its folder would be made.
TEST_P(SnapshotRefusedTest, ALoadWaitsForTheUsersWordToo) {
    ::setenv("XDG_DATA_HOME", (tmp / "data").c_str(), 1);
    const std::filesystem::path folder = editorHistory.folder().toStdString();
    ASSERT_FALSE(folder.empty());
    std::filesystem::create_directories(folder.parent_path());
    std::ofstream(folder) << "x";
    std::vector<QString> asked;
    editorHistory.setAsk([&](const QString& title, const QString& text, const QString&) {
        asked.push_back(title);
        EXPECT_TRUE(text.contains("The change was not made")) << text.toStdString();
        return GetParam().goOn;
    });
    LPresetAudioWidget audio(context, &preset(1));
    ModalHandler volume = answerVolume(100);
    audio.toLoop1Load->loadLoop(QString::fromStdString(wavFile("song.wav")));

    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "No Snapshot");
    EXPECT_TRUE(popups.empty()) << popups.front().second.toStdString();
    EXPECT_EQ(preset(1).loopRec[0], GetParam().goOn);
    EXPECT_EQ(editorHistory.active(), !GetParam().goOn);
    if (!GetParam().goOn) {
        EXPECT_TRUE(log->sectors.empty()) << "written without a snapshot";
        return;
    }
    EXPECT_EQ(cardSlotHeader(card, 1)["Loop"][0]["Length"].toInt(), 1920 * 2);
}

INSTANTIATE_TEST_SUITE_P(Answers, SnapshotRefusedTest,
                         ::testing::Values(Answer{"Cancel", false}, Answer{"GoOnWithout", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
