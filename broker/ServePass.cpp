// SPDX-License-Identifier: GPL-3.0-or-later
#include "broker/ServePass.h"

#include "DiskIO/protocol/BrokerProtocol.h"
#include "broker/BrokerOutput.h"
#include "broker/BrokerSystem.h"
#include "broker/DiskSearch.h"
#include "broker/HttpServer.h"

namespace {

using namespace std::chrono_literals;

// How often the loop looks at the console interrupt and the deadlines when nothing arrives.
constexpr auto LOOK = 100ms;
// After closeDisk or kill, how long the answer may take to leave.
constexpr auto LAST_ANSWER = 2s;
// How often the key file is looked at.
constexpr auto KEY_LOOK = 250ms;

} // namespace

void servePass(const BrokerKeyFile& keyFile, BrokerControl& control) {
    BrokerSystem::Listener listener(BROKER_PORT);
    ExampleService service(findBrokerDisk(), control);
    BrokerMethods methods(service, control);
    listener.release();
    HttpServer server(listener.socket(), keyFile.key(), methods);
    BrokerOutput::out() << "Serving XML-RPC on localhost port " << BROKER_PORT << std::endl;

    auto nextLook = std::chrono::steady_clock::now() + KEY_LOOK;
    while (!control.quit) {
        if (BrokerSystem::interrupted()) {
            BrokerOutput::out() << "\nKeyboard interrupt received, exiting." << std::endl;
            control.quit = true;
            break;
        }
        server.runFor(LOOK);
        if (std::chrono::steady_clock::now() >= nextLook) {
            nextLook = std::chrono::steady_clock::now() + KEY_LOOK;
            if (!keyFile.unchanged()) {
                BrokerOutput::out() << KEY_FILE_GONE << std::endl;
                control.quit = true;
            }
        }
    }
    const auto end = std::chrono::steady_clock::now() + LAST_ANSWER;
    while (server.answersInFlight() && std::chrono::steady_clock::now() < end)
        server.runFor(10ms);
    service.closeDisk();
}
