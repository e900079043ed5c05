// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class AudioSink;
class LoopReader;
struct LoopVoice;
class Preset;
class PresetAudio;

// Plays one loop at a time from the card through an audio sink, or a preset's two loops mixed.
// Starting a loop stops the one playing; the loop stops at its end (unless it repeats), before
// anything writes its preset's slot header (an erase, a load, a settings change, a restore)
// and when its preset goes away.
class LoopPlayer : public QObject {
    Q_OBJECT

  public:
    explicit LoopPlayer(std::unique_ptr<AudioSink> sink, QObject* parent = nullptr);
    ~LoopPlayer() override;

    // The editor's one player, on the system's audio output, made on first use and owned by
    // the application object.
    static LoopPlayer* instance();
    // Replaces the instance's sink (tests: a stand-in for the missing audio device).
    void setSink(std::unique_ptr<AudioSink> sink);

    // Why nothing can be played (no audio output); empty when loops can be played.
    QString unavailableReason() const;
    bool isPlaying() const { return reader_ != nullptr; }
    // `loop` 1, 2 or BOTH: what plays now.
    bool isPlaying(int slot, int loop) const;

    // The loop number of the two loops played together.
    static constexpr int BOTH = 3;

    // Plays loop 1 or 2 of the preset from its start; a loop without audio plays nothing.
    void play(Preset* preset, int loop);
    // Stops whatever plays; harmless when nothing does.
    void stop();
    // Plays (or stops) loop 1, 2 or BOTH.
    void toggle(Preset* preset, int loop);
    // Loop 1 and loop 2 mixed, each starting again at its own end until stopped, as the pedal
    // plays them; in split mode loop 1's left channel on the left and loop 2's right channel
    // on the right, the channels the card holds them in. Both loops must hold audio.
    void playBoth(Preset* preset);

    // A loop played alone starts again from its start at its end, until stopped. Turned off
    // while a loop plays, the pass playing is its last.
    void setRepeat(bool on);
    bool repeats() const { return repeat_; }

  signals:
    void playing(int slot, int loop, bool on);
    // How far the loop (1 or 2) has been played, 0 to 1; negative once it stopped (no position
    // to show). Playing both, each loop has its own.
    void position(int slot, int loop, double fraction);
    void repeatChanged(bool on);
    // Playing stopped on a failure (the card or the output): why, for the user.
    void failed(int slot, int loop, const QString& reason);

  private:
    void progressed();
    void idle();
    void sinkFailed(const QString& reason);
    void attach();
    // Starts the reader on the loops given (loop 1 or 2, its frames, its channels).
    void start(Preset* preset, int loop, std::unique_ptr<PresetAudio> audio,
               std::vector<LoopVoice> voices, bool repeat);
    // Frames of loop 1 or 2 of the preset; 0 when it holds no audio. A card failing to tell
    // is reported as a failure of playing `playing`.
    std::uint64_t framesOf(Preset& preset, PresetAudio& audio, int loop, int playing);
    // Tells every loop that plays where it is; negative: nowhere.
    void tellPosition(double played);

    std::unique_ptr<AudioSink> sink_;
    QPointer<Preset> preset_;
    int slot_ = 0;
    int loop_ = 0;
    bool repeat_ = false;
    std::unique_ptr<PresetAudio> audio_;
    std::unique_ptr<LoopReader> reader_;
    QMetaObject::Connection writeWatch_;
    QMetaObject::Connection goneWatch_;
};
