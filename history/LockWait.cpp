// SPDX-License-Identifier: GPL-3.0-or-later
// The one way the programs wait for the card's lock and the history's.
#include "history/LockWait.h"

#include <thread>

namespace {

constexpr auto POLL = std::chrono::milliseconds(50);

} // namespace

bool waitForLock(WaitHooks& hooks, const std::function<bool()>& tryLock) {
    if (tryLock())
        return true;
    const auto start = std::chrono::steady_clock::now();
    struct DoneWaiting {
        WaitHooks& hooks;
        ~DoneWaiting() { hooks.doneWaiting(); }
    } done{hooks};
    for (;;) {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        if (!hooks.keepWaiting(waited))
            return false;
        std::this_thread::sleep_for(POLL);
        if (tryLock())
            return true;
    }
}
