// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/brokerclient/BrokerStartup.h"

#include "DiskIO/protocol/BrokerKey.h"
#include "DiskIO/system/ChildProcess.h"
#include "DiskIO/system/Diagnostics.h"
#include "DiskIO/system/LargeBuffers.h"
#include "DiskIO/system/Platform.h"
#include "app/brokerclient/BrokerProxy.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace {

constexpr std::chrono::milliseconds FIRST_PROBE_LIMIT{500};

[[noreturn]] void endSilently(const BrokerStartup& startup) {
    Diagnostics::out().flush();
    if (startup.exitSilently)
        startup.exitSilently();
    std::cout.flush();
    std::fflush(nullptr);
    std::_Exit(0);
}

[[noreturn]] void endWithMessage(const BrokerStartup& startup, const std::string& text) {
    Diagnostics::out() << text << std::endl;
    if (startup.endWithMessage)
        startup.endWithMessage(BROKER_TITLE, text);
    Diagnostics::out().flush();
    std::cout.flush();
    std::fflush(nullptr);
    std::_Exit(1);
}

// currentTime.getCurrentTime answered with the proof of the key: the broker is there. Whatever
// answers without it is not this user's broker (or is one whose key file was replaced and that
// is about to end): nothing but the probes is sent to it.
bool probe(BrokerProxy& broker, std::chrono::milliseconds limit, const char* failurePrefix) {
    try {
        Diagnostics::out() << broker.getCurrentTime(limit) << std::endl;
        return true;
    } catch (const DiskIOError& e) {
        Diagnostics::out() << failurePrefix << e.what() << std::endl;
        return false;
    }
}

} // namespace

std::unique_ptr<LooperDisk> connectThroughBroker(const BrokerStartup& startup) {
    keepLargeBuffersForReuse(); // the broker's answers are multi-MB texts
    std::string key, keyFile = startup.keyFile;
    try {
        if (keyFile.empty())
            keyFile = brokerKeyFilePath();
        key = brokerKeyForEditor(keyFile);
    } catch (const BrokerKeyError& e) {
        endWithMessage(startup, e.what());
    }
    auto broker = std::make_unique<BrokerProxy>(key);
    // The first probe is short: most often nothing listens yet, and a connection refused is
    // tried again until the probe's limit.
    if (!probe(*broker, std::min(startup.probeLimit, FIRST_PROBE_LIMIT), "Error ")) {
        try {
            startProgram(startup.program, {keyFile});
        } catch (const ChildProcessError& e) {
            Diagnostics::out() << e.what() << std::endl;
        }
        for (int attempts = 0;; ++attempts) {
            if (attempts > startup.attemptLimit)
                endWithMessage(startup, BROKER_NOT_ANSWERING);
            const auto next = std::chrono::steady_clock::now() + startup.pause;
            if (probe(*broker, startup.probeLimit, "ERROR: "))
                break;
            std::this_thread::sleep_until(next);
        }
    }
    auto disk = std::make_unique<LooperDisk>(std::move(broker));
    if (!disk->isFormatted())
        endSilently(startup);
    return disk;
}
