// SPDX-License-Identifier: GPL-3.0-or-later
// Sectorgate, the disk broker: serves the sectors of the pedal's disk to the editor over
// XML-RPC on 127.0.0.1:18419. Started by the editor with the path of its key file as the one
// argument; never by the user.
#include "DiskIO/protocol/BrokerKeyFile.h"
#include "DiskIO/system/Diagnostics.h"
#include "DiskIO/system/LargeBuffers.h"
#include "broker/BrokerOutput.h"
#include "broker/BrokerSystem.h"
#include "broker/Elevation.h"
#include "broker/PassLoop.h"

#include <CuebenchVersion.h>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

constexpr const char* HELP_TEXT =
    "Usage: Sectorgate KEY-FILE\n"
    "The disk broker of the Cuebench editor: serves the sectors of the Quorvale Looper's disk\n"
    "to the editor over XML-RPC on 127.0.0.1:18419, to clients that prove they hold the key in\n"
    "KEY-FILE. The editor starts it where it needs one; it is not a command to run by hand.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n";

} // namespace

int main(int argc, char** argv) {
    keepLargeBuffersForReuse(); // every read answer is a few MB of fresh text otherwise
    BrokerSystem::guardStandardStreams();
    Diagnostics::setStream(&BrokerOutput::out());
    if (argc == 2 &&
        (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0)) {
        std::fputs(std::strcmp(argv[1], "--help") == 0 ? HELP_TEXT
                                                       : "Sectorgate " CUEBENCH_VERSION "\n",
                   stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc != 2) {
        BrokerOutput::log() << "Usage: Sectorgate KEY-FILE" << std::endl;
        return 2;
    }
    std::optional<BrokerKeyFile> keyFile;
    try {
        keyFile.emplace(argv[1]);
    } catch (const BrokerKeyError& e) {
        BrokerOutput::log() << e.what() << std::endl;
        return 1;
    }
    switch (ensureElevated()) {
    case Elevation::Running:
        break;
    case Elevation::Relaunched:
        return 0;
    case Elevation::Refused:
        return 1;
    }
    BrokerSystem::cacheTimeZone();
    BrokerSystem::startNetworking();
    BrokerSystem::installInterruptHandler();
    return runPasses(*keyFile);
}
