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
#include <exception>

// Plays one loop of a preset, or both at once, by giving the sink a reader from which it pulls the
// card's audio. A play request first stops what is running, then measures the loops, and only with
// frames to play does it reach start(), which sets up audio, reader and connections. stop() undoes
// that, and the loop's end, a failure, a coming write or the preset's destruction all lead there.
// The sink's signals do nothing while reader_ is empty.
LoopPlayer::LoopPlayer(std::unique_ptr<AudioSink> sink, QObject* parent)
    : QObject(parent), sink_(std::move(sink)) {
    attach();
}

LoopPlayer::~LoopPlayer() {
    stop();
}

LoopPlayer* LoopPlayer::instance() {
    // QPointer turns null when the application object deletes its child, so a later call makes a
    // new player instead of returning a dangling one.
    static QPointer<LoopPlayer> player;
    if (!player)
        player = new LoopPlayer(std::make_unique<QtAudioSink>(), QCoreApplication::instance());
    return player;
}

void LoopPlayer::setSink(std::unique_ptr<AudioSink> sink) {
    // The old sink must let go of the reader before the assignment destroys it.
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

std::uint64_t LoopPlayer::framesOf(Preset& preset, PresetAudio& audio, int loop, int playing) {
    if (!preset.loopRec[loop == 1 ? 0 : 1])
        return 0;
    try {
        const auto base = audio.looperData().getBaseAddress(preset.presetNum, loop);
        return base ? base->recordedSectors * FRAMES_PER_SECTOR : 0;
    } catch (const std::exception& e) {
        // Reported under `playing`, which is BOTH when both loops were asked for; the 0 then makes
        // the caller give up.
        emit failed(preset.presetNum, playing, QString::fromLocal8Bit(e.what()));
        return 0;
    }
}

void LoopPlayer::play(Preset* preset, int loop) {
    if (loop == BOTH) {
        playBoth(preset);
        return;
    }
    stop();
    if (!preset || !unavailableReason().isEmpty())
        return;
    auto audio = std::make_unique<PresetAudio>(*preset);
    const std::uint64_t frames = framesOf(*preset, *audio, loop, loop);
    if (frames == 0)
        return;
    start(preset, loop, std::move(audio), {{loop, frames, true, true}}, repeat_);
}

void LoopPlayer::playBoth(Preset* preset) {
    stop();
    if (!preset || !unavailableReason().isEmpty())
        return;
    auto audio = std::make_unique<PresetAudio>(*preset);
    const std::uint64_t first = framesOf(*preset, *audio, 1, BOTH);
    // Loop 2 is looked up only if loop 1 has frames, so one request reports at most one card
    // error.
    const std::uint64_t second = first ? framesOf(*preset, *audio, 2, BOTH) : 0;
    if (first == 0 || second == 0)
        return;
    const bool split = preset->split;
    // With split set, loop 1 gets the flags true, false and loop 2 false, true; otherwise both get
    // true, true, as a single loop does.
    start(preset, BOTH, std::move(audio), {{1, first, true, !split}, {2, second, !split, true}},
          true);
}

void LoopPlayer::start(Preset* preset, int loop, std::unique_ptr<PresetAudio> audio,
                       std::vector<LoopVoice> voices, bool repeat) {
    preset_ = preset;
    slot_ = preset->presetNum;
    loop_ = loop;
    audio_ = std::move(audio);
    reader_ = std::make_unique<LoopReader>(*audio_, std::move(voices), sink_->sampleBytes());
    reader_->setRepeat(repeat);
    reader_->open(QIODevice::ReadOnly);
    // Directly connected: the player has stopped before the header is written.
    writeWatch_ = connect(preset, &Preset::aboutToWrite, this, &LoopPlayer::stop);
    // stop() works from slot_ and loop_, because the Preset part is already gone when destroyed is
    // sent.
    goneWatch_ = connect(preset, &QObject::destroyed, this, &LoopPlayer::stop);
    emit playing(slot_, loop_, true);
    tellPosition(0);
    sink_->start(reader_.get());
}

void LoopPlayer::setRepeat(bool on) {
    if (on == repeat_)
        return;
    repeat_ = on;
    // Both loops together always repeat.
    if (reader_ && loop_ != BOTH)
        reader_->setRepeat(on);
    emit repeatChanged(on);
}

void LoopPlayer::tellPosition(double played) {
    // `played` counts frames; a negative value reports -1, meaning no position. BOTH is reported
    // as loops 1 and 2, from voices 0 and 1.
    if (loop_ != BOTH) {
        emit position(slot_, loop_, played < 0 ? -1.0 : reader_->fraction(0, played));
        return;
    }
    for (int loop : {1, 2})
        emit position(slot_, loop,
                      played < 0 ? -1.0
                                 : reader_->fraction(static_cast<std::size_t>(loop - 1), played));
}

void LoopPlayer::stop() {
    if (!reader_)
        return;
    // The sink stops first because it pulls from the reader, and the reader goes before the audio
    // it was built on.
    sink_->stop();
    disconnect(writeWatch_);
    disconnect(goneWatch_);
    tellPosition(-1);
    reader_.reset();
    audio_.reset();
    preset_ = nullptr;
    // Sent last, so a listener that calls stop() finds no reader, and one that starts another loop
    // isn't undone here.
    emit playing(slot_, loop_, false);
}

void LoopPlayer::toggle(Preset* preset, int loop) {
    // Only an exact match stops: asking for loop 1 while BOTH plays starts loop 1 alone.
    if (preset && isPlaying(preset->presetNum, loop))
        stop();
    else
        play(preset, loop);
}

void LoopPlayer::progressed() {
    if (!reader_)
        return;
    // Microseconds to frames: 2,000,000 at 44100 Hz gives 88200.
    tellPosition(static_cast<double>(sink_->processedUSecs()) * CARD_SAMPLE_RATE / 1e6);
}

void LoopPlayer::idle() {
    if (!reader_)
        return;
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
    // Copied before stop(), whose signals may let a listener start another loop and change these
    // members.
    const int slot = slot_;
    const int loop = loop_;
    // A read error of the card explains more than the output's own complaint about it.
    const QString why = reader_->failure().isEmpty() ? reason : reader_->failure();
    stop();
    emit failed(slot, loop, why);
}
