// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>

class AudioSink;
class LoopReader;
class Preset;
class PresetAudio;

// Plays one loop at a time from the card through an audio sink. Starting a loop stops the one
// playing; the loop stops at its end, before anything writes its preset's slot header (an
// erase, a load, a settings change, a restore) and when its preset goes away.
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
    bool isPlaying(int slot, int loop) const;

    // Plays loop 1 or 2 of the preset from its start; a loop without audio plays nothing.
    void play(Preset* preset, int loop);
    // Stops whatever plays; harmless when nothing does.
    void stop();
    void toggle(Preset* preset, int loop);

  signals:
    void playing(int slot, int loop, bool on);
    // How far the loop has been played, 0 to 1; negative once it stopped (no position to show).
    void position(int slot, int loop, double fraction);
    // Playing stopped on a failure (the card or the output): why, for the user.
    void failed(int slot, int loop, const QString& reason);

  private:
    void progressed();
    void idle();
    void sinkFailed(const QString& reason);
    void attach();

    std::unique_ptr<AudioSink> sink_;
    QPointer<Preset> preset_;
    int slot_ = 0;
    int loop_ = 0;
    std::unique_ptr<PresetAudio> audio_;
    std::unique_ptr<LoopReader> reader_;
    QMetaObject::Connection writeWatch_;
    QMetaObject::Connection goneWatch_;
};
