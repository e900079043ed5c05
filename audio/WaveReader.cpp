#include "WaveReader.h"

#include "SampleConverters.h"

#include <algorithm>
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
        // A float source converted at 32 bits stays float: read it on the 32-bit scale.
        sf_command(file_, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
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

std::size_t WaveFile::readRawBytes(std::int64_t frames) {
    const std::size_t frameBytes = static_cast<std::size_t>(channels_ * width_);
    buffer_.resize(static_cast<std::size_t>(frames) * frameBytes);
    const sf_count_t got =
        sf_read_raw(file_, buffer_.data(), static_cast<sf_count_t>(buffer_.size()));
    if (got < 0)
        throw WaveFileError(sf_strerror(file_));
    return static_cast<std::size_t>(got) / frameBytes * frameBytes;
}

std::vector<std::int32_t> WaveFile::read(std::int64_t frames) {
    if (raw_) {
        const std::string_view bytes(reinterpret_cast<const char*>(buffer_.data()),
                                     readRawBytes(frames));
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
    // Floating point, or integers in another byte order: the library hands out every width on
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

Bytes WaveFile::readBigEndian(std::int64_t frames) {
    if (!raw_)
        return toBigEndianWords(read(frames));
    const std::size_t got = readRawBytes(frames);
    const std::size_t samples = got / static_cast<std::size_t>(width_);
    Bytes out(samples * 4);
    const std::uint8_t* p = buffer_.data();
    std::uint8_t* q = out.data();
    // Straight from the file's little-endian bytes to the card's big-endian words.
    if (width_ == 3) {
        for (std::size_t i = 0; i < samples; ++i, p += 3, q += 4) {
            q[0] = static_cast<std::uint8_t>(static_cast<std::int8_t>(p[2]) >> 7);
            q[1] = p[2];
            q[2] = p[1];
            q[3] = p[0];
        }
    } else if (width_ == 2) {
        for (std::size_t i = 0; i < samples; ++i, p += 2, q += 4) {
            q[0] = static_cast<std::uint8_t>(static_cast<std::int8_t>(p[1]) >> 7);
            q[1] = p[1];
            q[2] = p[0];
            q[3] = 0;
        }
    } else {
        for (std::size_t i = 0; i < samples; ++i, p += 4, q += 4) {
            q[0] = p[3];
            q[1] = p[2];
            q[2] = p[1];
            q[3] = p[0];
        }
    }
    return out;
}

void WaveFile::rewind() {
    if (sf_seek(file_, 0, SEEK_SET) < 0)
        throw WaveFileError(sf_strerror(file_));
}

void toWholeSectors(std::vector<std::int32_t>& words) {
    const std::size_t remainder = (words.size() * 4) % SECTOR_SIZE;
    if (remainder == 0)
        return;
    if (SECTOR_SIZE - remainder < 256)
        words.resize(words.size() + (SECTOR_SIZE - remainder) / 4, 0);
    else
        words.resize(words.size() - remainder / 4);
}

WaveFile::Range WaveFile::readRange(std::int64_t frames, std::size_t (*keepWords)(std::size_t)) {
    Range range;
    auto scan = [&range](std::size_t count, auto word) {
        std::int32_t lo = 0, hi = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::int32_t w = word(i);
            lo = w < lo ? w : lo;
            hi = w > hi ? w : hi;
        }
        range.words = static_cast<std::int64_t>(count);
        range.minimum = lo;
        range.maximum = hi;
    };
    if (!raw_) {
        const std::vector<std::int32_t> words = read(frames);
        scan(keepWords(words.size()), [&words](std::size_t i) { return words[i]; });
        return range;
    }
    const std::size_t count = keepWords(readRawBytes(frames) / static_cast<std::size_t>(width_));
    const std::uint8_t* p = buffer_.data();
    // Words straight from the file's bytes, without building them in memory first.
    if (width_ == 3)
        scan(count, [p](std::size_t i) {
            const std::uint8_t* s = p + 3 * i;
            return static_cast<std::int32_t>((std::uint32_t(s[2]) << 24) |
                                             (std::uint32_t(s[1]) << 16) |
                                             (std::uint32_t(s[0]) << 8)) >>
                   8;
        });
    else if (width_ == 2)
        scan(count, [p](std::size_t i) {
            const std::uint8_t* s = p + 2 * i;
            return static_cast<std::int32_t>(
                static_cast<std::int16_t>(std::uint16_t(s[0]) | (std::uint16_t(s[1]) << 8)) * 256);
        });
    else
        scan(count, [p](std::size_t i) {
            const std::uint8_t* s = p + 4 * i;
            return static_cast<std::int32_t>(std::uint32_t(s[0]) | (std::uint32_t(s[1]) << 8) |
                                             (std::uint32_t(s[2]) << 16) |
                                             (std::uint32_t(s[3]) << 24));
        });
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

// The file's width decides the conversion; `width` is what the caller read from its header.
std::vector<std::int32_t> readWaveFrames(WaveFile& file, std::int64_t frames, int /*width*/) {
    std::vector<std::int32_t> words = file.read(frames);
    toWholeSectors(words);
    return words;
}

std::int64_t getAbsMaxVal(WaveFile& file, std::int64_t chunkFrames,
                          const std::function<void(std::int64_t)>& progress) {
    std::int64_t peak = 0;
    std::int64_t position = 0;
    while (position <= file.frameCount()) {
        // The words readWaveFrames would give, scanned in place of being built.
        const WaveFile::Range range = file.readRange(chunkFrames, wordsKept);
        peak = std::max({peak, -static_cast<std::int64_t>(range.minimum),
                         static_cast<std::int64_t>(range.maximum)});
        position += chunkFrames;
        if (progress)
            progress(position);
    }
    return peak;
}

std::function<std::optional<Bytes>()> loadAudioIterator(WaveFile& file, std::int64_t chunkFrames) {
    return [&file, chunkFrames, taken = std::int64_t{0}]() mutable -> std::optional<Bytes> {
        while (taken < file.frameCount()) {
            Bytes words = file.readBigEndian(chunkFrames);
            toWholeSectors(words);
            taken += chunkFrames;
            // A tail of 32 frames or less is dropped whole: nothing to hand on for it.
            if (!words.empty())
                return words;
        }
        return std::nullopt;
    };
}
