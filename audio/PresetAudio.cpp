// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/PresetAudio.h"

#include "DiskIO/format/LooperFormatConstants.h"
#include "DiskIO/system/Progress.h"
#include "model/LooperHW.h"
#include "model/Preset.h"

// Presents one model Preset to audio transfer: the getters read its current values, and recordLoop
// writes a loop's length and peak back and commits them. Loop indexes reach the arrays unchecked,
// so callers must keep them in range.
int PresetAudio::presetNum() const {
    return preset_.presetNum;
}

std::string PresetAudio::presetTitle() const {
    return preset_.presetTitle;
}

std::int64_t PresetAudio::loop1SamplesLength() const {
    return preset_.loop1SamplesLength;
}

std::int64_t PresetAudio::loop1MaxSamplesLength() const {
    return preset_.loop1MaxSamplesLength;
}

int PresetAudio::multiplierFactor() const {
    return static_cast<int>(factorForMultiplierIndex(preset_.multiplier));
}

std::uint32_t PresetAudio::absMaxVal(int loopIndex) const {
    return static_cast<std::uint32_t>(preset_.absMaxVal[loopIndex]);
}

std::uint64_t PresetAudio::storedLength(int loopIndex) const {
    // Without slot data there is no header to read, so the length counts as zero.
    if (!preset_.slotData)
        return 0;
    return static_cast<std::uint64_t>((*preset_.slotData)["Loop"][loopIndex]["Length"].toInt());
}

bool PresetAudio::recordLoop(int loopIndex, std::uint64_t length, std::uint32_t peak) {
    // The load's snapshot is kept with the commit below, now that the converted length is
    // known (or was begun while the converter ran, for as many words: snapshotAhead): it covers
    // every frame the load writes, up to a block of frames past the Length it records, two
    // words each. The load's own edit, open around it, keeps the card locked through the audio
    // write.
    CardEdit scope = preset_.edit();
    scope.change().loadsWords = length + 2 * LOOP_LENGTH_FRAME_MULTIPLE;
    preset_.absMaxVal[loopIndex] = peak;
    if (preset_.slotData)
        (*preset_.slotData)["Loop"][loopIndex]["Length"] = length;
    preset_.audioRec = true;
    preset_.loopRec[loopIndex] = true;
    preset_.updateSlotData();
    return preset_.commit(); // a failed commit is shown by the model
}

AudioPreset::PutBack PresetAudio::putBack(std::string& failure) {
    try {
        Progress quiet;
        if (!preset_.parent->edits().rollBack(quiet))
            return PutBack::NoSnapshot;
    } catch (const std::exception& e) {
        failure = e.what();
        return PutBack::Failed;
    }
    // The header is the one it was before the load: the model takes it again.
    try {
        preset_.reloadFromCard();
    } catch (const std::exception& e) {
        failure = e.what();
        return PutBack::Failed;
    }
    return PutBack::Done;
}

void PresetAudio::wordsWritten(int loopIndex, std::uint64_t offset, ByteView bytes) {
    preset_.parent->edits().wordsWritten(preset_.presetNum, loopIndex + 1, offset, bytes);
}

void PresetAudio::snapshotAhead(std::int64_t frames) {
    // As recordLoop's commit will ask, with a few blocks more for a converter that makes a
    // frame or two more than the probe foretold.
    constexpr std::int64_t SPARE_BLOCKS = 4;
    const std::int64_t blocks = frames / LOOP_LENGTH_FRAME_MULTIPLE + 1 + SPARE_BLOCKS;
    preset_.parent->edits().snapshotAhead(
        static_cast<std::uint64_t>(blocks * LOOP_LENGTH_FRAME_MULTIPLE * 2));
}

LooperDisk& PresetAudio::looperData() {
    return *preset_.parent->looperData;
}
