// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/Bytes.h"
#include "DiskIO/format/Lazy.h"
#include "audio/AudioPreset.h"

#include <cstdint>

// The audio of loop 1 or 2 of a preset as the WAV data an export writes: the base layer's words
// read a chunk at a time, scaled when the loop's peak needs it, and packed as 24-bit
// little-endian stereo frames. Export and playback both read a loop through it, so that what
// is heard is what is saved.
class LoopWaveData {
  public:
    LoopWaveData(AudioPreset& preset, int loop, std::uint64_t chunkSectors);

    // Appends the next chunk's bytes (3 per sample word) to `out`; false once the loop is read.
    // A read error of the card escapes.
    bool next(Bytes& out);

  private:
    Lazy<Bytes> chunks_;
    double scale_;
};
