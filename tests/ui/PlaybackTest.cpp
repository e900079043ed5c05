// SPDX-License-Identifier: GPL-3.0-or-later
// Playing loops from the card through a stand-in audio output: the play buttons, one loop at
// a time, the moving position, and the stop before anything writes the loop's preset.
#include "app/shell/LController.h"
#include "audio/AudioExport.h"
#include "audio/LoopPlayer.h"
#include "audio/PresetAudio.h"
#include "audio/QtAudioSink.h"
#include "audio/SampleConverters.h"
#include "model/Preset.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/audio/CardPreset.h"
#include "tests/ui/FakeAudioSink.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/LPresetAudioWidget.h"
#include "ui/LoadButton.h"
#include "ui/LoopOverviewWidget.h"
#include "ui/MeasureMidi.h"
#include "ui/PlayButton.h"
#include "ui/PresetBox.h"
#include "ui/PresetOverviews.h"

#include <QAudioDeviceInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace {

// A loop of this many frames (a whole number of sectors) in loop 1 of presets 1 and 2.
constexpr int FRAMES = 64 * 300;

class PlaybackTest : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        for (int slot : {1, 2}) {
            auto disk = card.openLooper();
            card.writeSectors(disk->getLayerStartAddresses(slot)[0].firstSector,
                              toBigEndianWords(noise(FRAMES * 2, 1 << 22, slot)));
            CardPreset recorded(std::move(disk), slot);
            recorded.recordLoop(0, FRAMES * 2, 1 << 22);
        }
        reload();
        auto sink = std::make_unique<FakeAudioSink>();
        this->sink = sink.get();
        player()->setSink(std::move(sink));
        QObject::connect(player(), &LoopPlayer::position, [this](int slot, int loop, double at) {
            positions.push_back({slot, loop, at});
        });
        QObject::connect(player(), &LoopPlayer::playing, [this](int slot, int loop, bool on) {
            changes.push_back({slot, loop, on ? 1.0 : 0.0});
            if (!on)
                writesWhenStopped = log->sectors.size();
        });
    }
    void TearDown() override {
        player()->stop();
        player()->disconnect();
        // The sink goes with the test: later tests find the computer's output again.
        player()->setSink(std::make_unique<FakeAudioSink>());
        EditorTest::TearDown();
    }
    static LoopPlayer* player() { return LoopPlayer::instance(); }

    struct Event {
        int slot;
        int loop;
        double value;
        bool operator==(const Event&) const = default;
    };
    FakeAudioSink* sink = nullptr;
    std::vector<Event> positions;
    std::vector<Event> changes;
    std::size_t writesWhenStopped = 0;
};

} // namespace

TEST_F(PlaybackTest, PlaysToTheEndWithAMovingPositionAndStops) {
    LPresetAudioWidget audio(context, &preset(1));
    audio.setButtonsEnabled();
    PlayButton* play = audio.playLoop1;
    ASSERT_TRUE(play->isEnabled());
    EXPECT_FALSE(audio.playLoop2->isEnabled()) << "loop 2 holds no audio";
    EXPECT_EQ(play->accessibleName(), "Play Loop 1");

    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_TRUE(sink->running());
    EXPECT_TRUE(player()->isPlaying(1, 1));
    EXPECT_TRUE(play->showsStop());
    EXPECT_EQ(play->accessibleName(), "Stop Loop 1");

    // What the output takes is the exported WAV's data, and the position follows it.
    RecordingReporter reporter;
    PresetAudio exported(preset(1));
    ASSERT_EQ(saveAudioFromSlot(exported, 1, (tmp / "loop.wav").string(), reporter),
              TransferOutcome::Done);
    const Bytes wav = readFile(tmp / "loop.wav");
    QByteArray heard = sink->pull(FRAMES / 4 * 6);
    EXPECT_NEAR(positions.back().value, 0.25, 0.001);
    heard += sink->pull(FRAMES / 4 * 6);
    EXPECT_NEAR(positions.back().value, 0.5, 0.001);
    heard += sink->pull(FRAMES * 6);
    EXPECT_NEAR(positions.back().value, 1.0, 1e-5);
    EXPECT_EQ(heard, QByteArray(reinterpret_cast<const char*>(wav.data()) + 44,
                                static_cast<int>(wav.size() - 44)));
    EXPECT_TRUE(player()->isPlaying()) << "the output may still hold the last slice";

    // The source is dry: the output goes idle and the loop stops.
    EXPECT_TRUE(sink->pull(4096).isEmpty());
    EXPECT_FALSE(player()->isPlaying());
    EXPECT_FALSE(sink->running());
    EXPECT_EQ(positions.back(), (Event{1, 1, -1.0}));
    EXPECT_FALSE(play->showsStop());
    EXPECT_TRUE(play->isEnabled());
    EXPECT_TRUE(popups.empty());
}

TEST_F(PlaybackTest, TheLineOnTheOverviewFollowsTheLoopThatPlays) {
    PresetOverviews mine(&preset(1));
    PresetOverviews other(&preset(2));
    player()->play(&preset(1), 1);
    sink->pull(FRAMES / 4 * 6);
    EXPECT_NEAR(mine.overview(1)->playPosition(), 0.25, 0.001);
    EXPECT_LT(mine.overview(2)->playPosition(), 0);
    EXPECT_LT(other.overview(1)->playPosition(), 0) << "another preset's loop 1 plays nothing";
    player()->stop();
    EXPECT_LT(mine.overview(1)->playPosition(), 0);
}

TEST_F(PlaybackTest, OneLoopPlaysAtATimeAndAClickStopsIt) {
    LPresetAudioWidget first(context, &preset(1));
    LPresetAudioWidget second(context, &preset(2));
    QTest::mouseClick(first.playLoop1, Qt::LeftButton);
    sink->pull(6000);
    QTest::mouseClick(second.playLoop1, Qt::LeftButton);
    EXPECT_TRUE(player()->isPlaying(2, 1));
    EXPECT_FALSE(first.playLoop1->showsStop());
    EXPECT_TRUE(second.playLoop1->showsStop());
    EXPECT_EQ(sink->starts, 2);
    EXPECT_EQ(sink->stops, 1);
    EXPECT_EQ(changes, (std::vector<Event>{{1, 1, 1}, {1, 1, 0}, {2, 1, 1}}));
    // The second loop starts from its own beginning.
    EXPECT_DOUBLE_EQ(positions.back().value, 0.0);

    QTest::mouseClick(second.playLoop1, Qt::LeftButton);
    EXPECT_FALSE(player()->isPlaying());
    EXPECT_FALSE(second.playLoop1->showsStop());
    EXPECT_EQ(positions.back(), (Event{2, 1, -1.0}));
}

TEST_F(PlaybackTest, SpaceTogglesAFocusedPlayButton) {
    LPresetAudioWidget audio(context, &preset(1));
    audio.show();
    audio.playLoop1->setFocus();
    QTest::keyClick(audio.playLoop1, Qt::Key_Space);
    EXPECT_TRUE(player()->isPlaying(1, 1));
    QTest::keyClick(audio.playLoop1, Qt::Key_Space);
    EXPECT_FALSE(player()->isPlaying());
}

// Each write to the playing loop's preset finds the loop stopped before anything reached the
// card; a write to another preset leaves it playing.
TEST_F(PlaybackTest, StopsBeforeAnyWriteToItsPreset) {
    const struct {
        const char* name;
        std::function<void(PresetBox&)> write;
    } writes[] = {
        {"measures", [](PresetBox& box) { box.measureMidi->measuresIn->setValue(12); }},
        {"load into loop 2",
         [this](PresetBox& box) {
             ModalHandler volume = answerVolume(100);
             box.audioWidget->toLoop2Load->loadLoop(QString::fromStdString(wavFile("b.wav")));
         }},
        {"title", [](PresetBox& box) { box.preset->setPresetTitle("Verse"); }},
        {"erase",
         [](PresetBox& box) {
             ModalHandler yes([](QWidget* modal) {
                 qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click();
             });
             box.eraseButton->click();
         }},
    };
    // The erase comes last: it takes the loop away.
    for (const auto& write : writes) {
        SCOPED_TRACE(write.name);
        reload();
        PresetBox one(context, &preset(1));
        PresetBox two(context, &preset(2));
        player()->play(&preset(1), 1);
        sink->pull(6000);
        // Another preset's write: still playing.
        two.measureMidi->measuresIn->setValue(7);
        EXPECT_TRUE(player()->isPlaying(1, 1));
        const std::size_t before = log->sectors.size();
        write.write(one);
        EXPECT_FALSE(player()->isPlaying());
        EXPECT_EQ(writesWhenStopped, before) << "the card was written before the loop stopped";
        EXPECT_GT(log->sectors.size(), before) << "the action wrote nothing";
        EXPECT_FALSE(one.audioWidget->playLoop1->showsStop());
    }
}

TEST_F(PlaybackTest, ThePanelsGoingAwayStopTheLoop) {
    {
        PresetBox box(context, &preset(1));
        QTest::mouseClick(box.audioWidget->playLoop1, Qt::LeftButton);
        EXPECT_TRUE(player()->isPlaying());
    }
    EXPECT_TRUE(player()->isPlaying()) << "the preset is still there";
    reload(); // the model it played from goes away
    EXPECT_FALSE(player()->isPlaying());
    EXPECT_FALSE(sink->running());
}

TEST_F(PlaybackTest, WithoutAnAudioOutputThePlayButtonsAreOffAndSayWhy) {
    player()->setSink(std::make_unique<FakeAudioSink>(QStringLiteral("No audio output.")));
    LPresetAudioWidget audio(context, &preset(1));
    audio.setButtonsEnabled();
    EXPECT_FALSE(audio.playLoop1->isEnabled());
    EXPECT_EQ(audio.playLoop1->toolTip(), "No audio output.");
    player()->play(&preset(1), 1);
    EXPECT_FALSE(player()->isPlaying());

    // This computer's own output, when it has none.
    if (!QAudioDeviceInfo::defaultOutputDevice().isNull())
        GTEST_SKIP() << "this computer has an audio output";
    player()->setSink(std::make_unique<QtAudioSink>());
    audio.setButtonsEnabled();
    EXPECT_FALSE(audio.playLoop1->isEnabled());
    EXPECT_EQ(audio.playLoop1->toolTip(), "No audio output was found on this computer.");
}

TEST_F(PlaybackTest, ACardThatFailsStopsTheLoopWithAPopup) {
    LPresetAudioWidget audio(context, &preset(1));
    QTest::mouseClick(audio.playLoop1, Qt::LeftButton);
    sink->pull(6000);
    looper->looperData->closeDisk();
    for (int pulls = 0; pulls < 100 && player()->isPlaying(); ++pulls)
        sink->pull(1 << 16);
    EXPECT_FALSE(player()->isPlaying());
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].first, "Playback Stopped");
    EXPECT_TRUE(popups[0].second.startsWith("Loop 1 of ")) << popups[0].second.toStdString();
}
