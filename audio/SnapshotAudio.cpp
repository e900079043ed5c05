// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/SnapshotAudio.h"

#include "DiskIO/format/LooperFormatConstants.h"

bool SnapshotAudio::recordLoop(int loopIndex, std::uint64_t length, std::uint32_t peak) {
    if (history_ && !begun_) {
        begun_ = true;
        // The load writes every frame of the converted file: up to a block of frames past the
        // Length it records, two words each.
        change_.loadsWords = length + 2 * LOOP_LENGTH_FRAME_MULTIPLE;
        try {
            step_ = progress_ ? history_->begin(change_, *progress_) : history_->begin(change_);
        } catch (const HistoryError& e) {
            error_ = e.what();
            return false;
        }
    }
    return preset_.recordLoop(loopIndex, length, peak);
}
