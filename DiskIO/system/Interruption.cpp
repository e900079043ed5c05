// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/system/Interruption.h"

#include <atomic>
#include <csignal>

namespace {

// Holds the signal number that long work polls for, and a countdown with which tests raise a
// signal. In both signal variables 0 means none.
volatile std::sig_atomic_t requestedSignal = 0;
std::atomic<std::uint64_t> writesLeft{0};
int seamSignal = 0;

} // namespace

namespace Interruption {

void request(int signal) {
    requestedSignal = signal;
}

bool requested() {
    return requestedSignal != 0;
}

int signalNumber() {
    return requestedSignal;
}

void stopIfRequested(const std::string& left) {
    if (requested())
        throw Interrupted(left);
}

void raiseAfterWrites(std::uint64_t n, int signal) {
    writesLeft = n;
    seamSignal = signal;
}

void countWrite() {
    // With n = 3 the third call raises the signal; later calls find 0 and do nothing.
    if (seamSignal != 0 && writesLeft > 0 && --writesLeft == 0)
        std::raise(seamSignal);
}

} // namespace Interruption
