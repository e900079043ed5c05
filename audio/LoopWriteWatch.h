// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/Bytes.h"

#include <cstdint>

class LooperDisk;

// Told of the words an import writes into a loop as it writes them, so that what the editor
// derives from a loop (its overview) follows without reading the words back from the card.
class LoopWriteWatcher {
  public:
    virtual ~LoopWriteWatcher() = default;

    // The loop's header is on the card: `words` words (both channels) follow.
    virtual void loopWriteBegins(LooperDisk& disk, int slot, int loopIndex, std::uint64_t words,
                                 std::uint32_t peak) = 0;
    // Bytes of big-endian words, from byte `offset` of the loop on, now handed to the card.
    virtual void loopWordsWritten(std::uint64_t offset, ByteView words) = 0;
    // True when every word reached the card and was flushed.
    virtual void loopWriteEnds(bool complete) = 0;
};
