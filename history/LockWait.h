// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>

// What a program shows while it waits for another that holds the card's lock, or the lock of
// the card's history.
inline constexpr const char* WAITING_FOR_CARD =
    "Waiting for another program that is changing this card…";

// How one program waits for a lock another program holds: the editor shows a dialog while
// events go on, the command-line tool a line on standard error. The defaults wait as long as
// it takes, silently.
class WaitHooks {
  public:
    virtual ~WaitHooks() = default;
    // Called about twenty times a second while another program holds the lock, with the time
    // waited so far; false gives the wait up.
    virtual bool keepWaiting(std::chrono::milliseconds /*waited*/) { return true; }
    // The wait is over: the lock is held, or the wait was given up.
    virtual void doneWaiting() {}
};

// Takes a lock with `tryLock`; while another program holds it, tries again twenty times a
// second and asks the hooks after each try whether to go on. True once the lock is taken,
// false when the wait was given up. doneWaiting() ends every wait that took more than the
// first try.
bool waitForLock(WaitHooks& hooks, const std::function<bool()>& tryLock);
