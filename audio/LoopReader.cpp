// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/LoopReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace {

// Turns the 24-bit stereo of one or several loops into a single stream pulled through readData. A
// pull that finds too little in pending_ calls readSlice, which has fill top up each voice's wave
// and then sums the voices frame by frame into pending_; offset_ marks how much of that was handed
// out. Once finished_ is set, by the end of the audio or by an exception while reading, no more
// slices are made, but what pending_ still holds goes out first.
constexpr std::size_t FRAME_BYTES = 6; // two 24-bit samples
constexpr std::int32_t LOUDEST = (1 << 23) - 1;

// Shifting up by 8 puts bit 23 in the sign bit and the shift back copies it down: FF FF FF gives
// -1, 00 00 80 gives -8388608.
std::int32_t sampleAt(const std::uint8_t* in) {
    const std::uint32_t bits = in[0] | (std::uint32_t{in[1]} << 8) | (std::uint32_t{in[2]} << 16);
    // Sign-extended from 24 bits.
    return static_cast<std::int32_t>(bits << 8) >> 8;
}

} // namespace

struct LoopReader::Voice {
    LoopVoice loop;
    std::unique_ptr<LoopWaveData> data;
    Bytes wave; // 24-bit frames read, from `at` on not yet mixed
    // Never beyond wave.size(), so the unsigned differences between the two cannot wrap.
    std::size_t at = 0;
    std::uint64_t passes = 0; // times it started again from its start
    bool ended = false;
};

LoopReader::LoopReader(AudioPreset& preset, int loop, std::uint64_t frames, int sampleBytes,
                       QObject* parent)
    : LoopReader(preset, std::vector<LoopVoice>{{loop, frames, true, true}}, sampleBytes, parent) {}

LoopReader::LoopReader(AudioPreset& preset, std::vector<LoopVoice> voices, int sampleBytes,
                       QObject* parent)
    : QIODevice(parent), preset_(preset), sampleBytes_(sampleBytes) {
    for (const LoopVoice& v : voices) {
        Voice voice;
        voice.loop = v;
        voice.data = std::make_unique<LoopWaveData>(preset, v.loop, SLICE_SECTORS);
        voices_.push_back(std::move(voice));
    }
}

// Defined here because destroying the vector needs Voice complete, and the header only declares
// it.
LoopReader::~LoopReader() = default;

std::uint64_t LoopReader::frames() const {
    return voices_.empty() ? 0 : voices_.front().loop.frames;
}

// With 1000 frames and one restart read, 1500 played frames give 0.5 and 2000 give 1; with no
// restart, 1500 already gives 1.
double LoopReader::fraction(std::size_t voice, double played) const {
    const Voice& v = voices_.at(voice);
    const auto frames = static_cast<double>(v.loop.frames);
    if (frames <= 0)
        return 0;
    // Past the last pass read, it stays at its end; before, the position within the pass.
    if (played >= frames * static_cast<double>(v.passes + 1))
        return 1.0;
    return std::fmod(std::max(played, 0.0), frames) / frames;
}

bool LoopReader::atEnd() const {
    return finished_ && offset_ == pending_.size();
}

qint64 LoopReader::bytesAvailable() const {
    return static_cast<qint64>(pending_.size() - offset_) + QIODevice::bytesAvailable();
}

void LoopReader::fill(Voice& voice, std::size_t bytes) {
    bool readSinceStart = voice.at < voice.wave.size();
    while (!voice.ended && voice.wave.size() - voice.at < bytes) {
        if (voice.data->next(voice.wave)) {
            readSinceStart = true;
            continue;
        }
        // A loop that gave nothing since its start has nothing to repeat.
        if (!repeat_ || !readSinceStart) {
            voice.ended = true;
            break;
        }
        // Begins at the loop's start again; its bytes land behind the old pass's tail in the same
        // buffer, so a slice across the wrap has no gap.
        voice.data = std::make_unique<LoopWaveData>(preset_, voice.loop.loop, SLICE_SECTORS);
        ++voice.passes;
        readSinceStart = false;
    }
}

bool LoopReader::readSlice() {
    if (finished_)
        return false;
    const std::size_t want = SLICE_SECTORS * 64 * FRAME_BYTES;
    std::size_t frames = 0;
    try {
        for (Voice& voice : voices_) {
            fill(voice, want);
            // The voice with the most audio left sets the slice's length; shorter ones add nothing
            // to its rest.
            frames = std::max(frames, (voice.wave.size() - voice.at) / FRAME_BYTES);
        }
    } catch (const std::exception& e) {
        failure_ = QString::fromLocal8Bit(e.what());
        finished_ = true;
        return false;
    }
    // A chunk appended behind a leftover can exceed one slice; the surplus waits in wave for the
    // next.
    frames = std::min(frames, want / FRAME_BYTES);
    if (frames == 0) {
        finished_ = true;
        return false;
    }
    // Drop what was handed out before appending, so the buffer holds about one slice.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(offset_));
    offset_ = 0;
    const std::size_t start = pending_.size();
    pending_.resize(start + frames * 2 * static_cast<std::size_t>(sampleBytes_));
    std::uint8_t* out = pending_.data() + start;
    for (std::size_t f = 0; f < frames; ++f)
        for (int channel = 0; channel < 2; ++channel) {
            // The loops' samples summed; beyond 24 bits the mix is held at the loudest sample.
            std::int64_t sum = 0;
            for (const Voice& voice : voices_) {
                const bool heard = channel == 0 ? voice.loop.left : voice.loop.right;
                const std::size_t at = voice.at + f * FRAME_BYTES + channel * 3;
                if (heard && at + 3 <= voice.wave.size())
                    sum += sampleAt(voice.wave.data() + at);
            }
            const auto sample =
                static_cast<std::uint32_t>(std::clamp<std::int64_t>(sum, -LOUDEST - 1, LOUDEST));
            // The 24-bit sample in the output's width: its high bytes, low bytes zero.
            const int bytes = sampleBytes_;
            // Sample 0x123456 goes out as 0x1234 in 2 bytes, unchanged in 3 and as 0x12345600 in
            // 4.
            const std::uint32_t word = bytes == 2 ? sample >> 8 : sample << (8 * (bytes - 3));
            for (int b = 0; b < bytes; ++b)
                *out++ = static_cast<std::uint8_t>(word >> (8 * b));
        }
    for (Voice& voice : voices_) {
        voice.at = std::min(voice.wave.size(), voice.at + frames * FRAME_BYTES);
        // Waiting until over half is mixed keeps the bytes moved no more than the bytes dropped.
        if (voice.at > voice.wave.size() / 2) {
            voice.wave.erase(voice.wave.begin(),
                             voice.wave.begin() + static_cast<std::ptrdiff_t>(voice.at));
            voice.at = 0;
        }
    }
    return true;
}

qint64 LoopReader::readData(char* data, qint64 maxSize) {
    const auto wanted = static_cast<std::size_t>(std::max<qint64>(maxSize, 0));
    while (pending_.size() - offset_ < wanted && readSlice()) {
    }
    const std::size_t n = std::min(wanted, pending_.size() - offset_);
    // A failure shows only once the converted audio is used up; an ordinary end returns 0 instead.
    if (n == 0 && !failure_.isEmpty())
        return -1;
    std::memcpy(data, pending_.data() + offset_, n);
    offset_ += n;
    return static_cast<qint64>(n);
}

qint64 LoopReader::writeData(const char*, qint64) {
    return -1; // read-only
}
