// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/LoopReader.h"

#include <algorithm>
#include <cstring>
#include <exception>

// Supplies an audio output with samples on demand. readData calls readSlice until a request is
// covered; each slice is converted into pending_, where offset_ marks how much has been handed
// out. Both the loop's end and a read error set finished_, and failure_ tells them apart. What was
// converted before either is still delivered.
LoopReader::LoopReader(AudioPreset& preset, int loop, std::uint64_t frames, int sampleBytes,
                       QObject* parent)
    : QIODevice(parent), data_(preset, loop, SLICE_SECTORS), frames_(frames),
      sampleBytes_(sampleBytes) {}

bool LoopReader::atEnd() const {
    return finished_ && offset_ == pending_.size();
}

qint64 LoopReader::bytesAvailable() const {
    // Counts what is already converted, not what is left on the card, so it is 0 before the first
    // pull.
    return static_cast<qint64>(pending_.size() - offset_) + QIODevice::bytesAvailable();
}

bool LoopReader::readSlice() {
    if (finished_)
        return false;
    // LoopWaveData::next appends, so the previous slice has to go first.
    wave_.clear();
    try {
        if (!data_.next(wave_)) {
            finished_ = true;
            return false;
        }
    } catch (const std::exception& e) {
        failure_ = QString::fromLocal8Bit(e.what());
        finished_ = true;
        return false;
    }
    // Drop what was handed out before appending, so the buffer holds about one slice.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(offset_));
    offset_ = 0;
    const std::size_t samples = wave_.size() / 3;
    const std::size_t start = pending_.size();
    pending_.resize(start + samples * static_cast<std::size_t>(sampleBytes_));
    // Taken after the resize, which may move the buffer.
    std::uint8_t* out = pending_.data() + start;
    const std::uint8_t* in = wave_.data();
    switch (sampleBytes_) {
    case 3:
        std::memcpy(out, in, wave_.size());
        break;
    case 4: // the 24-bit sample in the high bytes of a 32-bit word
        for (std::size_t i = 0; i < samples; ++i, in += 3, out += 4) {
            // Little-endian puts the low byte first: sample 0x123456, stored as 56 34 12, becomes
            // 00 56 34 12, which is 0x12345600.
            out[0] = 0;
            std::memcpy(out + 1, in, 3);
        }
        break;
    default: // 2: the sample's high 16 bits
        // Skips the low byte, cutting rather than rounding: 56 34 12 becomes 34 12.
        for (std::size_t i = 0; i < samples; ++i, in += 3, out += 2)
            std::memcpy(out, in + 1, 2);
        break;
    }
    return true;
}

qint64 LoopReader::readData(char* data, qint64 maxSize) {
    const auto wanted = static_cast<std::size_t>(std::max<qint64>(maxSize, 0));
    // When readSlice returns false, the request is met with whatever is left, possibly less than
    // was asked for.
    while (pending_.size() - offset_ < wanted && readSlice()) {
    }
    const std::size_t n = std::min(wanted, pending_.size() - offset_);
    // The error shows only once the buffer is empty; a normal end returns 0 instead.
    if (n == 0 && !failure_.isEmpty())
        return -1;
    std::memcpy(data, pending_.data() + offset_, n);
    offset_ += n;
    return static_cast<qint64>(n);
}

qint64 LoopReader::writeData(const char*, qint64) {
    return -1; // read-only
}
