// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/WaveReader.h"

#include "audio/SampleConverters.h"
#include "audio/SampleKernels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sndfile.h>

WaveFile::WaveFile(const std::string& path) {
    SF_INFO info{};
    file_ = sf_open(path.c_str(), SFM_READ, &info);
    if (!file_)
        throw WaveFileError(sf_strerror(nullptr));
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16:
        width_ = 2;
        raw_ = true;
        break;
    case SF_FORMAT_PCM_24:
        width_ = 3;
        raw_ = true;
        break;
    case SF_FORMAT_PCM_32:
        width_ = 4;
        raw_ = true;
        break;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        // A float source converted at 32 bits stays float: its values are read as they are
        // and put on the 32-bit scale here, never normalised to the file's own peak.
        float_ = true;
        width_ = 4;
        break;
    default:
        sf_close(file_);
        file_ = nullptr;
        throw WaveFileError("the converted file holds samples of an unsupported encoding");
    }
    rate_ = info.samplerate;
    channels_ = info.channels;
    frames_ = info.frames;
    // Raw bytes are the file's own: little-endian in a RIFF file.
    const int container = info.format & SF_FORMAT_TYPEMASK;
    if ((container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX) ||
        (info.format & SF_FORMAT_ENDMASK) == SF_ENDIAN_BIG)
        raw_ = false;
}

WaveFile::~WaveFile() {
    if (file_)
        sf_close(file_);
}

namespace {

// Callers take a few KiB at a time; reading the file in larger blocks saves most of the system
// calls, which cost more than the copying.
constexpr std::size_t READ_AHEAD_BYTES = 512 * 1024;

} // namespace

ByteView WaveFile::readRawBytes(std::int64_t frames) {
    const std::size_t frameBytes = static_cast<std::size_t>(channels_ * width_);
    const std::size_t wanted = static_cast<std::size_t>(frames) * frameBytes;
    if (end_ - start_ < wanted) {
        if (start_ > 0) {
            std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(start_),
                      buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
            end_ -= start_;
            start_ = 0;
        }
        if (buffer_.size() < std::max(wanted, READ_AHEAD_BYTES))
            buffer_.resize(std::max(wanted, READ_AHEAD_BYTES));
        // The library reads only whole frames.
        const std::size_t room = (buffer_.size() - end_) / frameBytes * frameBytes;
        const sf_count_t got =
            sf_read_raw(file_, buffer_.data() + end_, static_cast<sf_count_t>(room));
        if (got < 0)
            throw WaveFileError(sf_strerror(file_));
        end_ += static_cast<std::size_t>(got);
    }
    // Whole frames only: a partial frame at the end of the file is never handed out.
    const std::size_t taken = std::min(wanted, end_ - start_) / frameBytes * frameBytes;
    const ByteView bytes(buffer_.data() + start_, taken);
    start_ += taken;
    return bytes;
}

std::vector<std::int32_t> WaveFile::read(std::int64_t frames) {
    if (raw_) {
        const ByteView raw = readRawBytes(frames);
        const std::string_view bytes(reinterpret_cast<const char*>(raw.data()), raw.size());
        if (width_ == 2)
            return convert16bitStringTo32bitArray(bytes);
        if (width_ == 3)
            return convert24bitStringTo32bitArray(bytes);
        std::vector<std::int32_t> words(bytes.size() / 4);
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
        for (std::size_t i = 0; i < words.size(); ++i, p += 4)
            words[i] = static_cast<std::int32_t>(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                                                 (std::uint32_t(p[2]) << 16) |
                                                 (std::uint32_t(p[3]) << 24));
        return words;
    }
    if (float_)
        return readFloat(frames);
    // Integers in another byte order: the library hands out every width on
    // the 32-bit scale; 16- and 24-bit samples come back to the 24-bit scale (16-bit ones as
    // x256) by an arithmetic shift.
    std::vector<std::int32_t> words(static_cast<std::size_t>(frames * channels_));
    const sf_count_t got = sf_readf_int(file_, words.data(), frames);
    if (got < 0)
        throw WaveFileError(sf_strerror(file_));
    words.resize(static_cast<std::size_t>(got * channels_));
    if (width_ == 2 || width_ == 3)
        for (std::int32_t& w : words)
            w >>= 8;
    return words;
}

// value x 2^31, rounded and clamped to the 32-bit range (NaN reads as silence): a float file
// gives the same words as the same audio stored as 32-bit integers.
std::vector<std::int32_t> WaveFile::readFloat(std::int64_t frames) {
    std::vector<double> values(static_cast<std::size_t>(frames * channels_));
    const sf_count_t got = sf_readf_double(file_, values.data(), frames);
    if (got < 0)
        throw WaveFileError(sf_strerror(file_));
    std::vector<std::int32_t> words(static_cast<std::size_t>(got * channels_));
    constexpr double full = 2147483648.0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const double scaled = std::nearbyint(values[i] * full);
        words[i] = scaled >= full - 1 ? std::numeric_limits<std::int32_t>::max()
                   : scaled <= -full  ? std::numeric_limits<std::int32_t>::min()
                   : scaled == scaled ? static_cast<std::int32_t>(scaled)
                                      : 0;
    }
    return words;
}

Bytes WaveFile::readBigEndian(std::int64_t frames) {
    if (!raw_)
        return toBigEndianWords(read(frames));
    const ByteView raw = readRawBytes(frames);
    const std::size_t samples = raw.size() / static_cast<std::size_t>(width_);
    Bytes out(samples * 4);
    // Straight from the file's little-endian bytes to the card's big-endian words.
    SampleKernels::widenToBigEndian(raw.data(), samples, width_, out.data());
    return out;
}

void WaveFile::rewind() {
    if (sf_seek(file_, 0, SEEK_SET) < 0)
        throw WaveFileError(sf_strerror(file_));
    start_ = end_ = 0;
}

WaveFile::Range WaveFile::readRange(std::int64_t frames, std::size_t (*keepWords)(std::size_t)) {
    Range range;
    if (!raw_) {
        const std::vector<std::int32_t> words = read(frames);
        range.words = static_cast<std::int64_t>(keepWords(words.size()));
        for (std::size_t i = 0; i < static_cast<std::size_t>(range.words); ++i) {
            range.minimum = std::min(range.minimum, words[i]);
            range.maximum = std::max(range.maximum, words[i]);
        }
        return range;
    }
    // Words straight from the file's bytes, without building them in memory first.
    const ByteView raw = readRawBytes(frames);
    const std::size_t count = keepWords(raw.size() / static_cast<std::size_t>(width_));
    const SampleKernels::Range scanned = SampleKernels::range(raw.data(), count, width_);
    range.words = static_cast<std::int64_t>(count);
    range.minimum = scanned.minimum;
    range.maximum = scanned.maximum;
    return range;
}

namespace {

// The words of a block that the whole-sector rule keeps (padding adds only zeros).
std::size_t wordsKept(std::size_t words) {
    const std::size_t remainder = (words * 4) % SECTOR_SIZE;
    if (remainder == 0 || SECTOR_SIZE - remainder < 256)
        return words;
    return words - remainder / 4;
}

} // namespace

void toWholeSectors(Bytes& bigEndianWords) {
    const std::size_t remainder = bigEndianWords.size() % SECTOR_SIZE;
    if (remainder == 0)
        return;
    if (SECTOR_SIZE - remainder < 256)
        bigEndianWords.resize(bigEndianWords.size() + SECTOR_SIZE - remainder, 0);
    else
        bigEndianWords.resize(bigEndianWords.size() - remainder);
}

std::int64_t getAbsMaxVal(WaveFile& file, std::int64_t chunkFrames,
                          const std::function<void(std::int64_t)>& progress) {
    std::int64_t peak = 0;
    std::int64_t position = 0;
    while (position <= file.frameCount()) {
        // The words a load would write, brought to whole sectors, scanned in place of built.
        const WaveFile::Range range = file.readRange(chunkFrames, wordsKept);
        peak = std::max({peak, -static_cast<std::int64_t>(range.minimum),
                         static_cast<std::int64_t>(range.maximum)});
        position += chunkFrames;
        if (progress)
            progress(position);
    }
    return peak;
}

std::function<std::optional<Bytes>()> loadAudioIterator(WaveFile& file, std::int64_t chunkFrames,
                                                        std::int64_t frames) {
    const std::int64_t last = frames < 0 ? file.frameCount() : std::min(frames, file.frameCount());
    return [&file, chunkFrames, last, taken = std::int64_t{0}]() mutable -> std::optional<Bytes> {
        while (taken < last) {
            Bytes words = file.readBigEndian(std::min(chunkFrames, last - taken));
            toWholeSectors(words);
            taken += chunkFrames;
            // A tail of 32 frames or less is dropped whole: nothing to hand on for it.
            if (!words.empty())
                return words;
        }
        return std::nullopt;
    };
}
