#include "WaveReader.h"

#include "SampleConverters.h"

#include <sndfile.h>

WaveFile::WaveFile(const std::string& path) {
    SF_INFO info{};
    file_ = sf_open(path.c_str(), SFM_READ, &info);
    if (!file_)
        throw WaveFileError(sf_strerror(nullptr));
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16:
        width_ = 2;
        break;
    case SF_FORMAT_PCM_24:
        width_ = 3;
        break;
    case SF_FORMAT_PCM_32:
        width_ = 4;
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
}

WaveFile::~WaveFile() {
    if (file_)
        sf_close(file_);
}

std::vector<std::int32_t> WaveFile::read(std::int64_t frames) {
    std::vector<std::int32_t> words(static_cast<std::size_t>(frames * channels_));
    const sf_count_t got = sf_readf_int(file_, words.data(), frames);
    if (got < 0)
        throw WaveFileError(sf_strerror(file_));
    words.resize(static_cast<std::size_t>(got * channels_));
    return words;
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

std::vector<std::int32_t> readWaveFrames(WaveFile& file, std::int64_t frames, int width) {
    std::vector<std::int32_t> words = file.read(frames);
    // The library hands out every width on the 32-bit scale: 16- and 24-bit samples come back
    // to the 24-bit scale (16-bit ones as x256) by an arithmetic shift.
    if (width == 2 || width == 3)
        for (std::int32_t& w : words)
            w >>= 8;
    toWholeSectors(words);
    return words;
}

std::int64_t getAbsMaxVal(WaveFile& file, std::int64_t chunkFrames,
                          const std::function<void(std::int64_t)>& progress) {
    std::int64_t peak = 0;
    std::int64_t position = 0;
    while (position <= file.frameCount()) {
        for (std::int32_t w : readWaveFrames(file, chunkFrames, file.sampleWidth())) {
            const std::int64_t magnitude = w < 0 ? -static_cast<std::int64_t>(w) : w;
            if (magnitude > peak)
                peak = magnitude;
        }
        position += chunkFrames;
        if (progress)
            progress(position);
    }
    return peak;
}

std::function<std::optional<Bytes>()> loadAudioIterator(WaveFile& file, std::int64_t chunkFrames) {
    return [&file, chunkFrames, taken = std::int64_t{0}]() mutable -> std::optional<Bytes> {
        while (taken < file.frameCount()) {
            const std::vector<std::int32_t> words =
                readWaveFrames(file, chunkFrames, file.sampleWidth());
            taken += chunkFrames;
            // A tail of 32 frames or less is dropped whole: nothing to hand on for it.
            if (!words.empty())
                return toBigEndianWords(words);
        }
        return std::nullopt;
    };
}
