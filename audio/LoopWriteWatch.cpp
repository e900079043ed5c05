// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/LoopWriteWatch.h"

namespace {

// Holds the one watcher as a plain pointer without owning it; setting another replaces it, and
// null clears it.
LoopWriteWatcher* current = nullptr;

} // namespace

void setLoopWriteWatcher(LoopWriteWatcher* watcher) {
    current = watcher;
}

LoopWriteWatcher* loopWriteWatcher() {
    return current;
}
