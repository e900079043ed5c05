// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/LoopPlayer.h"

#include "DiskIO/format/LooperDisk.h"
#include "audio/AudioSink.h"
#include "audio/CardAudio.h"
#include "audio/LoopReader.h"
#include "audio/PresetAudio.h"
#include "audio/QtAudioSink.h"
#include "model/Preset.h"

#include <QCoreApplication>
#include <algorithm>
#include <exception>

// Streams a loop from the card to the sink. play sets up a PresetAudio and a LoopReader on it, the
// sink pulls from the reader, and its signals come back through progressed, idle and sinkFailed. A
// non-null reader_ is what "playing" means, and those three ignore signals that arrive without
// one. Once started, a loop ends through stop, which halts the sink before it frees what the sink
// reads from.
LoopPlayer::LoopPlayer(std::unique_ptr<AudioSink> sink, QObject* parent)
    : QObject(parent), sink_(std::move(sink)) {
    attach();
}

LoopPlayer::~LoopPlayer() {
    stop();
}

LoopPlayer* LoopPlayer::instance() {
    // The application object deletes the player as its child; the QPointer then turns null instead
    // of dangling.
    static QPointer<LoopPlayer> player;
    if (!player)
        player = new LoopPlayer(std::make_unique<QtAudioSink>(), QCoreApplication::instance());
    return player;
}

void LoopPlayer::setSink(std::unique_ptr<AudioSink> sink) {
    // The old sink may still be pulling from reader_, so it is stopped before it is destroyed. Its
    // connections go with it, and attach makes those of the new one.
    stop();
    sink_ = std::move(sink);
    attach();
}

void LoopPlayer::attach() {
    connect(sink_.get(), &AudioSink::progressed, this, &LoopPlayer::progressed);
    connect(sink_.get(), &AudioSink::idle, this, &LoopPlayer::idle);
    connect(sink_.get(), &AudioSink::failed, this, &LoopPlayer::sinkFailed);
}

QString LoopPlayer::unavailableReason() const {
    return sink_->unavailableReason();
}

bool LoopPlayer::isPlaying(int slot, int loop) const {
    return isPlaying() && slot_ == slot && loop_ == loop;
}

void LoopPlayer::play(Preset* preset, int loop) {
    // Comes before the checks, so a request that cannot be met still ends the loop that was
    // playing.
    stop();
    if (!preset || !unavailableReason().isEmpty() || !preset->loopRec[loop == 1 ? 0 : 1])
        return;
    // Kept in a local until the loop is known to hold frames: the early returns leave the player
    // in its stopped state.
    auto audio = std::make_unique<PresetAudio>(*preset);
    std::uint64_t frames = 0;
    try {
        const auto base = audio->looperData().getBaseAddress(preset->presetNum, loop);
        frames = base ? base->recordedSectors * FRAMES_PER_SECTOR : 0;
    } catch (const std::exception& e) {
        emit failed(preset->presetNum, loop, QString::fromLocal8Bit(e.what()));
        return;
    }
    if (frames == 0)
        return;
    preset_ = preset;
    slot_ = preset->presetNum;
    loop_ = loop;
    audio_ = std::move(audio);
    // The reader refers to *audio_, so audio_ is set first here and released last in stop.
    reader_ = std::make_unique<LoopReader>(*audio_, loop, frames, sink_->sampleBytes());
    reader_->open(QIODevice::ReadOnly);
    // Directly connected: the player has stopped before the header is written.
    writeWatch_ = connect(preset, &Preset::aboutToWrite, this, &LoopPlayer::stop);
    goneWatch_ = connect(preset, &QObject::destroyed, this, &LoopPlayer::stop);
    // Sent before the sink starts, so that whatever it reports while starting arrives after
    // playing(true).
    emit playing(slot_, loop_, true);
    emit position(slot_, loop_, 0.0);
    sink_->start(reader_.get());
}

void LoopPlayer::stop() {
    if (!reader_)
        return;
    // The order matters: the sink stops pulling first, then the reader goes, then the audio it
    // refers to.
    sink_->stop();
    disconnect(writeWatch_);
    disconnect(goneWatch_);
    reader_.reset();
    audio_.reset();
    preset_ = nullptr;
    // Sent last, when isPlaying() is already false; slot_ and loop_ still name the loop that
    // ended.
    emit position(slot_, loop_, -1.0);
    emit playing(slot_, loop_, false);
}

void LoopPlayer::toggle(Preset* preset, int loop) {
    if (preset && isPlaying(preset->presetNum, loop))
        stop();
    else
        play(preset, loop);
}

void LoopPlayer::progressed() {
    if (!reader_)
        return;
    // Microseconds become frames: 2,500,000 of them are 2.5 * CARD_SAMPLE_RATE. The fraction is
    // clamped in case the sink's clock runs past the loop, and play has refused loops of 0 frames.
    const double played = static_cast<double>(sink_->processedUSecs()) * CARD_SAMPLE_RATE / 1e6;
    emit position(slot_, loop_,
                  std::clamp(played / static_cast<double>(reader_->frames()), 0.0, 1.0));
}

void LoopPlayer::idle() {
    if (!reader_)
        return;
    // Checked before the end, because a failed reader also reports atEnd once drained and the
    // error would pass for a normal finish.
    if (!reader_->failure().isEmpty()) {
        sinkFailed(QString());
        return;
    }
    // Only the end of the loop stops it; a slow read just leaves a gap.
    if (reader_->atEnd())
        stop();
}

void LoopPlayer::sinkFailed(const QString& reason) {
    if (!reader_)
        return;
    // Copied because stop frees the reader, and a listener to its signals may start another loop
    // and change slot_ and loop_.
    const int slot = slot_;
    const int loop = loop_;
    // A read error of the card explains more than the output's own complaint about it.
    const QString why = reader_->failure().isEmpty() ? reason : reader_->failure();
    stop();
    emit failed(slot, loop, why);
}
