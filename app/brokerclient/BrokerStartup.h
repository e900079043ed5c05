#pragma once

#include "DiskIO/format/LooperDisk.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// How the editor reaches the disk broker on Windows.
struct BrokerStartup {
    std::string program; // the broker program (Settings::sectorgate)
    std::string keyFile; // the editor's key file (brokerKeyFilePath)
    // After the first failed probe the broker is started once, then probed until it answers:
    // the attempt counter may reach this limit, the probes wait `pause` apart.
    int attemptLimit = 10;
    std::chrono::milliseconds pause{1000};
    // Ends the editor at once with exit status 0 and no message; never returns.
    std::function<void()> exitSilently;
};

// Reaches the broker (a broker already answering is used; otherwise one is started with the
// key file's path as its one argument, without a shell and without waiting for it), wraps it
// in a LooperDisk and validates it (which allows writing). Ends the editor silently when no
// broker answers within the attempts, or when its disk does not validate.
std::unique_ptr<LooperDisk> connectThroughBroker(const BrokerStartup& startup);

// Where the editor keeps its broker key: on Windows in the user's local application-data
// folder (%LOCALAPPDATA%\Cuebench\broker.key), elsewhere in $XDG_CONFIG_HOME/cuebench (or
// ~/.config/cuebench) as broker.key.
std::string brokerKeyFilePath();
