// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/Bytes.h"

#include <memory>
#include <stdexcept>
#include <string>

class QTemporaryFile;
struct sf_private_tag;

class WaveWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A 24-bit stereo 44.1 kHz PCM WAV file with the canonical 44-byte header, written into a
// temporary file beside its final path and renamed onto it by commit(); dropped without
// commit, it leaves nothing behind and whatever was at the path stays as it was.
class WaveWriter {
  public:
    explicit WaveWriter(const std::string& path); // WaveWriteError when it cannot be created
    ~WaveWriter();
    WaveWriter(const WaveWriter&) = delete;
    WaveWriter& operator=(const WaveWriter&) = delete;

    // Appends packed 24-bit little-endian frames (6 bytes per frame).
    void writeRaw(ByteView bytes);
    // Completes the header's lengths and moves the file to its path.
    void commit();

  private:
    // Why writing failed: the file's own reason (a full disk) before the library's.
    std::string failure(const char* library) const;

    std::string path_;
    std::unique_ptr<QTemporaryFile> file_;
    sf_private_tag* sound_ = nullptr;
};
