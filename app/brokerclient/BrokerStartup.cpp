#include "app/brokerclient/BrokerStartup.h"

#include "DiskIO/protocol/BrokerKey.h"
#include "DiskIO/system/ChildProcess.h"
#include "DiskIO/system/Diagnostics.h"
#include "DiskIO/system/LargeBuffers.h"
#include "DiskIO/system/Platform.h"
#include "app/brokerclient/BrokerProxy.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// currentTime.getCurrentTime answered: the broker is there.
bool probe(BrokerProxy& broker, const char* failurePrefix) {
    try {
        Diagnostics::out() << broker.getCurrentTime() << std::endl;
        return true;
    } catch (const DiskIOError& e) {
        Diagnostics::out() << failurePrefix << e.what() << std::endl;
        return false;
    }
}

} // namespace

std::unique_ptr<LooperDisk> connectThroughBroker(const BrokerStartup& startup) {
    keepLargeBuffersForReuse(); // the broker's answers are multi-MB texts
    std::string key;
    try {
        key = brokerKeyForEditor(startup.keyFile);
    } catch (const BrokerKeyError& e) {
        Diagnostics::out() << e.what() << std::endl;
        endSilently(startup);
    }
    auto broker = std::make_unique<BrokerProxy>(key);
    if (!probe(*broker, "Error ")) {
        try {
            startProgram(startup.program, {startup.keyFile});
        } catch (const ChildProcessError& e) {
            Diagnostics::out() << e.what() << std::endl;
        }
        for (int attempts = 0;; ++attempts) {
            if (attempts > startup.attemptLimit)
                endSilently(startup);
            if (probe(*broker, "ERROR: "))
                break;
            std::this_thread::sleep_for(startup.pause);
        }
    }
    auto disk = std::make_unique<LooperDisk>(std::move(broker));
    if (!disk->isFormatted())
        endSilently(startup);
    return disk;
}

std::string brokerKeyFilePath() {
    namespace fs = std::filesystem;
    const auto variable = [](const char* name) -> std::string {
        const char* value = std::getenv(name);
        return value ? value : "";
    };
    if (Platform::isWindows() && !variable("LOCALAPPDATA").empty())
        return (fs::path(variable("LOCALAPPDATA")) / "Cuebench" / "broker.key").string();
    fs::path folder = variable("XDG_CONFIG_HOME");
    if (folder.empty() || folder.is_relative())
        folder = fs::path(variable("HOME")) / ".config";
    return (folder / "cuebench" / "broker.key").string();
}
