// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/brokerclient/BrokerStartup.h"

#include "DiskIO/protocol/BrokerKey.h"
#include "DiskIO/system/ChildProcess.h"
#include "DiskIO/system/Diagnostics.h"
#include "DiskIO/system/LargeBuffers.h"
#include "DiskIO/system/Platform.h"
#include "app/brokerclient/BrokerProxy.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace {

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
    endSilently(startup);
}

// currentTime.getCurrentTime answered with the proof of the key: the broker is there. Whatever
// answers without it is not this user's broker: nothing more is sent to it, and the editor ends
// with a message rather than edit a card it cannot trust.
bool probe(const BrokerStartup& startup, BrokerProxy& broker, const char* failurePrefix) {
    try {
        Diagnostics::out() << broker.getCurrentTime() << std::endl;
        return true;
    } catch (const BrokerNotProven& e) {
        Diagnostics::out() << failurePrefix << e.what() << std::endl;
        endWithMessage(startup, BROKER_NOT_ANSWERING);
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
    if (!probe(startup, *broker, "Error ")) {
        try {
            startProgram(startup.program, {keyFile});
        } catch (const ChildProcessError& e) {
            Diagnostics::out() << e.what() << std::endl;
        }
        for (int attempts = 0;; ++attempts) {
            if (attempts > startup.attemptLimit)
                endSilently(startup);
            if (probe(startup, *broker, "ERROR: "))
                break;
            std::this_thread::sleep_for(startup.pause);
        }
    }
    auto disk = std::make_unique<LooperDisk>(std::move(broker));
    if (!disk->isFormatted())
        endSilently(startup);
    return disk;
}
