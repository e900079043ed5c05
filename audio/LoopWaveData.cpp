// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/LoopWaveData.h"

#include "DiskIO/format/LooperDisk.h"
#include "audio/SampleConverters.h"

// Joins the card's chunk iterator to the sample converter: the scale is fixed once from the loop's
// peak and used for each chunk, so the level cannot jump between chunks.
LoopWaveData::LoopWaveData(AudioPreset& preset, int loop, std::uint64_t chunkSectors)
    : chunks_(preset.looperData().getBaseReadIterator(preset.presetNum(), loop, chunkSectors)),
      scale_(exportScale(preset.absMaxVal(loop == 1 ? 0 : 1))) {}

bool LoopWaveData::next(Bytes& out) {
    const std::optional<Bytes> chunk = chunks_.next();
    if (!chunk)
        return false;
    swapEndian(*chunk, scale_, out);
    return true;
}
