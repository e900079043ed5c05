// SPDX-License-Identifier: GPL-3.0-or-later
// Playing loops from the card through a stand-in audio output: the play buttons, one loop at
// a time, repeating, both loops together, the moving position, and the stop before anything
// writes the loop's preset.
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
#include "ui/PlaybackModes.h"
#include "ui/PresetBox.h"
#include "ui/PresetOverviews.h"

#include <QAudioDeviceInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <cmath>

namespace {

// A loop of this many frames (a whole number of sectors) in loop 1 of presets 1 and 2.
constexpr int FRAMES = 64 * 300;

class PlaybackTest : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        for (int slot : {1, 2}) {
            // The layer's address is asked for first, because `disk` is moved into the
            // `CardPreset` below and is null from then on.
            auto disk = card.openLooper();
            card.writeSectors(disk->getLayerStartAddresses(slot)[0].firstSector,
                              toBigEndianWords(noise(FRAMES * 2, 1 << 22, slot)));
            CardPreset recorded(std::move(disk), slot);
            // Lengths are in samples of both channels: 19200 frames are 38400.
            recorded.recordLoop(0, FRAMES * 2, 1 << 22);
        }
        // The loops were written beside the editor, so its model has to be read again before it
        // knows of them.
        reload();
        // The player takes ownership; the plain pointer is kept so that a test can pull and count.
        // A test that sets another sink must not use it afterwards.
        auto sink = std::make_unique<FakeAudioSink>();
        this->sink = sink.get();
        player()->setSink(std::move(sink));
        QObject::connect(player(), &LoopPlayer::position, [this](int slot, int loop, double at) {
            positions.push_back({slot, loop, at});
        });
        // Keeps how many card writes had been logged at the moment of the latest stop, which tells
        // whether a stop came before or after a write.
        QObject::connect(player(), &LoopPlayer::playing, [this](int slot, int loop, bool on) {
            changes.push_back({slot, loop, on ? 1.0 : 0.0});
            if (!on)
                writesWhenStopped = log->sectors.size();
        });
    }
    // The order matters. The stop still reaches the lambdas, which use `log` and this fixture, so
    // it comes before the base class's teardown. They are connected without a context object, so
    // Qt would not drop them when the fixture goes; `disconnect` has to.
    void TearDown() override {
        player()->stop();
        player()->disconnect();
        // The sink goes with the test: later tests find the computer's output again.
        player()->setSink(std::make_unique<FakeAudioSink>());
        EditorTest::TearDown();
    }
    static LoopPlayer* player() { return LoopPlayer::instance(); }

    // The WAV data the export writes for a loop of preset 1: what is heard of it played alone.
    QByteArray exported(int loop) {
        RecordingReporter reporter;
        PresetAudio audio(preset(1));
        const std::string path = (tmp / ("loop" + std::to_string(loop) + ".wav")).string();
        EXPECT_EQ(saveAudioFromSlot(audio, loop, path, reporter), TransferOutcome::Done);
        const Bytes wav = readFile(path);
        return QByteArray(reinterpret_cast<const char*>(wav.data()) + 44,
                          static_cast<int>(wav.size() - 44));
    }
    // Gives preset 1 a loop 2 of `frames` frames, quiet enough that the two loops add up
    // within 24 bits.
    void recordLoop2(int frames) {
        auto disk = card.openLooper();
        CardPreset recorded(std::move(disk), 1);
        recorded.recordLoop(1, static_cast<std::uint64_t>(frames) * 2, 1 << 20);
        card.writeSectors(
            recorded.looperData().getBaseAddress(1, 2)->firstSector,
            toBigEndianWords(noise(static_cast<std::size_t>(frames) * 2, 1 << 20, 9)));
        reload();
    }

    // Serves both lists. In `positions` the value is the share of the loop played, 0 to 1, or -1
    // once it has stopped; in `changes` it is 1 for on and 0 for off. Equality is exact, so it
    // suits those fixed values, while measured positions are compared with a tolerance.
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
    // A negative position means that no line is drawn.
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

TEST_F(PlaybackTest, RepeatPlaysPastTheEndFromTheStartUntilTurnedOff) {
    LPresetAudioWidget audio(context, &preset(1));
    LPresetAudioWidget other(context, &preset(2));
    const QByteArray loop = exported(1);
    QTest::mouseClick(audio.playbackModes->repeat, Qt::LeftButton);
    EXPECT_TRUE(player()->repeats());
    EXPECT_TRUE(other.playbackModes->repeat->isChecked()) << "one player, one repeat";

    QTest::mouseClick(audio.playLoop1, Qt::LeftButton);
    // Two and a half passes, pulled in pieces that straddle the loop's end.
    QByteArray heard;
    while (heard.size() < loop.size() * 5 / 2)
        heard += sink->pull(7002);
    EXPECT_EQ(heard.left(loop.size() * 2), loop + loop);
    EXPECT_EQ(heard.mid(loop.size() * 2), loop.left(heard.size() - loop.size() * 2));
    EXPECT_TRUE(player()->isPlaying(1, 1));
    EXPECT_NEAR(positions.back().value,
                static_cast<double>(heard.size() - loop.size() * 2) / loop.size(), 0.001)
        << "the line starts again with the loop";

    // Turned off, the pass that plays is the last.
    QTest::mouseClick(other.playbackModes->repeat, Qt::LeftButton);
    EXPECT_FALSE(audio.playbackModes->repeat->isChecked());
    for (int pulls = 0; pulls < 1000 && player()->isPlaying(); ++pulls)
        heard += sink->pull(7002);
    EXPECT_FALSE(player()->isPlaying());
    EXPECT_EQ(heard, loop + loop + loop);
}

// Both loops together: each sample the sum of the loops' samples, each loop starting again at
// its own length; in split mode loop 1's left channel on the left, loop 2's right on the right.
TEST_F(PlaybackTest, PlayBothMixesTheLoopsEachRepeatingAtItsOwnLength) {
    constexpr int FRAMES2 = 64 * 170;
    recordLoop2(FRAMES2);
    const QByteArray one = exported(1);
    const QByteArray two = exported(2);
    ASSERT_EQ(one.size(), FRAMES * 6);
    ASSERT_EQ(two.size(), FRAMES2 * 6);
    const auto sample = [](const QByteArray& data, qsizetype frame, int channel) {
        const auto* at =
            reinterpret_cast<const std::uint8_t*>(data.constData()) + frame * 6 + channel * 3;
        return static_cast<std::int32_t>((at[0] | at[1] << 8 | at[2] << 16) << 8) >> 8;
    };
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split" : "not split");
        preset(1).split = split;
        LPresetAudioWidget audio(context, &preset(1));
        QPushButton* both = audio.playbackModes->playBoth;
        ASSERT_TRUE(both->isEnabled());
        QTest::mouseClick(both, Qt::LeftButton);
        EXPECT_TRUE(player()->isPlaying(1, LoopPlayer::BOTH));
        EXPECT_EQ(both->accessibleName(), "Stop Both");
        EXPECT_TRUE(both->isChecked());
        QByteArray heard;
        // Past the end of the longer loop, and the shorter one twice round.
        while (heard.size() < FRAMES * 6 * 3 / 2)
            heard += sink->pull(5000);
        int differences = 0;
        for (qsizetype f = 0; f < heard.size() / 6; ++f)
            for (int ch = 0; ch < 2; ++ch) {
                const std::int32_t a = split && ch == 1 ? 0 : sample(one, f % FRAMES, ch);
                const std::int32_t b = split && ch == 0 ? 0 : sample(two, f % FRAMES2, ch);
                if (sample(heard, f, ch) != a + b && ++differences < 5)
                    ADD_FAILURE() << "frame " << f << " channel " << ch;
            }
        EXPECT_EQ(differences, 0);
        // Each overview's line at its own place in its loop.
        const double played = static_cast<double>(heard.size() / 6);
        const auto last = [this](int loop) {
            for (auto at = positions.rbegin(); at != positions.rend(); ++at)
                if (at->loop == loop)
                    return at->value;
            return -2.0;
        };
        EXPECT_NEAR(last(1), std::fmod(played, FRAMES) / FRAMES, 0.01);
        EXPECT_NEAR(last(2), std::fmod(played, FRAMES2) / FRAMES2, 0.01);

        QTest::mouseClick(both, Qt::LeftButton);
        EXPECT_FALSE(player()->isPlaying());
        EXPECT_EQ(both->accessibleName(), "Play Both");
        EXPECT_FALSE(both->isChecked());
        EXPECT_EQ(last(1), -1.0);
        EXPECT_EQ(last(2), -1.0);
    }
    // A preset whose loop 2 is empty has nothing to play both of.
    LPresetAudioWidget lone(context, &preset(2));
    EXPECT_FALSE(lone.playbackModes->playBoth->isEnabled());
    player()->playBoth(&preset(2));
    EXPECT_FALSE(player()->isPlaying());
}

TEST_F(PlaybackTest, SpaceOnAFocusedOverviewPlaysItsLoop) {
    PresetOverviews overviews(&preset(1));
    overviews.show();
    LoopOverviewWidget* overview = overviews.overview(1);
    EXPECT_EQ(overview->focusPolicy(), Qt::TabFocus) << "reachable by Tab";
    overview->setFocus();
    QTest::keyClick(overview, Qt::Key_Space);
    EXPECT_TRUE(player()->isPlaying(1, 1));
    QTest::keyClick(overview, Qt::Key_Space);
    EXPECT_FALSE(player()->isPlaying());
    // Loop 2's overview plays loop 2 (here: nothing, it holds no audio).
    QTest::keyClick(overviews.overview(2), Qt::Key_Space);
    EXPECT_FALSE(player()->isPlaying());
}
