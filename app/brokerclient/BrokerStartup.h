// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/protocol/BrokerKey.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// How the editor reaches the disk broker on Windows.
struct BrokerStartup {
    std::string program; // the broker program (Settings::sectorgate)
    std::string keyFile; // the editor's key file; empty: brokerKeyFilePath()
    // After the first failed probe the broker is started once, then probed until it answers:
    // the attempt counter may reach this limit, the probes start `pause` apart. Each probe
    // waits at most `probeLimit` for its answer (trying a refused connection again within it).
    int attemptLimit = 10;
    std::chrono::milliseconds pause{1000};
    std::chrono::milliseconds probeLimit{1000};
    // Ends the editor at once with exit status 0 and no message; never returns.
    std::function<void()> exitSilently;
    // Shows the text to the user and ends the editor with exit status 1; never returns. Unset:
    // the text goes to the diagnostics only.
    std::function<void(const std::string& title, const std::string& text)> endWithMessage;
};

// Why the editor ends when it cannot reach a broker it can trust (no key file, or no broker that
// proves it knows the key, whether none answers or something else holds the port).
inline constexpr const char* BROKER_TITLE = "Sectorgate";
inline constexpr const char* BROKER_NOT_ANSWERING = "Sectorgate is not answering.";

// Reaches the broker (a broker already answering is used; otherwise one is started with the
// key file's path as its one argument, without a shell and without waiting for it), wraps it
// in a LooperDisk and validates it (which allows writing). Ends the editor silently when its
// disk does not validate, and with a message and status 1 when the key file cannot be used or
// no broker that proves the key answers within the attempts.
std::unique_ptr<LooperDisk> connectThroughBroker(const BrokerStartup& startup);
