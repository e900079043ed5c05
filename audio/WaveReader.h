// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/Bytes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sf_private_tag;

// A converted WAV file open for reading: integer PCM of 2, 3 or 4 bytes per sample, or
// floating point (each value x 2^31, clamped: the words the same audio gives as 32-bit PCM).
class WaveFile {
  public:
    // Throws WaveFileError when the file cannot be opened or holds another encoding.
    explicit WaveFile(const std::string& path);
    ~WaveFile();
    WaveFile(const WaveFile&) = delete;
    WaveFile& operator=(const WaveFile&) = delete;

    int sampleWidth() const { return width_; } // bytes per sample
    int rate() const { return rate_; }
    int channels() const { return channels_; }
    std::int64_t frameCount() const { return frames_; }

    // Up to `frames` frames as sample words; fewer at the end of the file, none past it.
    std::vector<std::int32_t> read(std::int64_t frames);
    // The same words as big-endian bytes, as the card holds them.
    Bytes readBigEndian(std::int64_t frames);
    // The smallest and largest word of up to `frames` frames, of which only the first
    // `keepWords(count)` words count (count: the words read); nothing when none were read.
    struct Range {
        std::int64_t words = 0;
        std::int32_t minimum = 0;
        std::int32_t maximum = 0;
    };
    Range readRange(std::int64_t frames, std::size_t (*keepWords)(std::size_t));
    void rewind();

  private:
    sf_private_tag* file_ = nullptr;
    int width_ = 0;
    int rate_ = 0;
    int channels_ = 0;
    std::int64_t frames_ = 0;
    bool raw_ = false; // integer PCM: read the bytes and convert them here, in one pass
    bool float_ = false;
    std::vector<std::int32_t> readFloat(std::int64_t frames);
    // Raw bytes read ahead of the frames handed out: [start_, end_) of buffer_ are unread.
    Bytes buffer_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    ByteView readRawBytes(std::int64_t frames);
};

class WaveFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Brings a block of words to whole sectors: a remainder above 256 bytes is padded with zero
// words, one of 256 bytes or less is dropped.
void toWholeSectors(Bytes& bigEndianWords);

// The largest absolute sample word of the file, read in chunks of `chunkFrames`; `progress`
// gets chunkFrames x the chunks read after each chunk.
std::int64_t getAbsMaxVal(WaveFile& file, std::int64_t chunkFrames,
                          const std::function<void(std::int64_t)>& progress = {});

// The file's words as big-endian byte chunks of `chunkFrames` frames, each brought to whole
// sectors, for the card's base write; only the first `frames` frames when that is given.
std::function<std::optional<Bytes>()> loadAudioIterator(WaveFile& file, std::int64_t chunkFrames,
                                                        std::int64_t frames = -1);
