// SPDX-License-Identifier: GPL-3.0-or-later
#include "broker/PassLoop.h"

#include "broker/BrokerClient.h"
#include "broker/BrokerOutput.h"
#include "broker/BrokerService.h"
#include "broker/BrokerSystem.h"
#include "broker/ServePass.h"

namespace {

// A holder that does not answer within this is no broker of this key, or one that is ending.
constexpr BrokerClient::Limit HOLDER_LIMIT{2000};

// The broker holding the port is asked to stop with one system.multicall holding `kill`; each
// result goes to standard output.
void askHolderToStop(const std::string& key) {
    // Nothing thrown here gets past this function: a refused call, a timeout or an answer of an
    // unexpected shape is printed, and runPasses goes on to its next pass.
    try {
        xmlrpc_c::value_struct killCall(std::map<std::string, xmlrpc_c::value>{
            {"methodName", xmlrpc_c::value_string("kill")},
            {"params", xmlrpc_c::value_array(std::vector<xmlrpc_c::value>{})}});
        xmlrpc_c::paramList params;
        params.add(xmlrpc_c::value_array(std::vector<xmlrpc_c::value>{killCall}));
        const xmlrpc_c::value_array results(
            BrokerClient(key).call("system.multicall", params, HOLDER_LIMIT));
        for (const xmlrpc_c::value& result : results.vectorValueValue()) {
            // In system.multicall's answer a call that succeeded is an array of one value and a
            // fault is a struct, so a fault throws here and its conversion error is printed below.
            const auto answer = xmlrpc_c::value_array(result).vectorValueValue();
            BrokerOutput::out() << (answer.empty()
                                        ? std::string("(none)")
                                        : xmlrpc_c::value_string(answer.front()).cvalue())
                                << std::endl;
        }
    } catch (const std::exception& e) {
        BrokerOutput::out() << e.what() << std::endl;
    }
}

} // namespace

int runPasses(const BrokerKeyFile& keyFile) {
    BrokerControl control;
    int timeout = 0;
    // Stays 1 until a servePass returns without throwing; nothing sets it back to 1.
    int status = 1;
    while (!control.quit) {
        try {
            servePass(keyFile, control);
            status = 0;
        } catch (const BrokerSystem::SocketError& e) {
            if (e.addressInUse) {
                BrokerOutput::out() << e.code << std::endl;
                askHolderToStop(keyFile.key());
                // With the sleep below, the holder gets two seconds to let go of the port before
                // the next bind.
                BrokerSystem::sleepOneSecond();
            } else {
                BrokerOutput::out() << "quit: " << e.code << " " << e.name << std::endl;
                control.quit = true;
            }
        } catch (const std::exception& e) {
            // Leaves control.quit alone, so a failure of this kind is retried until the passes run
            // out.
            BrokerOutput::out() << e.what() << std::endl << "fail" << std::endl;
        }
        BrokerSystem::sleepOneSecond();
        // With TIMEOUT at 6, the count passes it after the seventh pass.
        if (++timeout > TIMEOUT)
            control.quit = true;
        // Looked at after the sleep, so an interrupt during it prevents another pass.
        if (BrokerSystem::interrupted())
            control.quit = true;
        if (!control.quit && !keyFile.unchanged()) {
            BrokerOutput::out() << KEY_FILE_GONE << std::endl;
            control.quit = true;
        }
    }
    return status;
}
