// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/format/LoopRoom.h"

#include "DiskIO/format/LooperFormatConstants.h"

std::string loopMinutes(std::int64_t frames, bool roundUp) {
    const std::int64_t seconds = (frames + (roundUp ? CARD_SAMPLE_RATE - 1 : 0)) / CARD_SAMPLE_RATE;
    const std::int64_t part = seconds % 60;
    return std::to_string(seconds / 60) + (part < 10 ? ":0" : ":") + std::to_string(part);
}

std::string loopTooLongText(const std::string& sourceTitle, int fromLoop, std::int64_t frames,
                            const std::string& targetTitle, int toLoop, std::int64_t roomFrames) {
    return "Loop " + std::to_string(fromLoop) + " of " + sourceTitle + " is " +
           loopMinutes(frames, true) + "; " + targetTitle + "'s loop " + std::to_string(toLoop) +
           " has room for " + loopMinutes(roomFrames, false);
}
