// SPDX-License-Identifier: GPL-3.0-or-later
#include "broker/PassLoop.h"

#include "broker/BrokerClient.h"
#include "broker/BrokerOutput.h"
#include "broker/BrokerService.h"
#include "broker/BrokerSystem.h"
#include "broker/ServePass.h"

namespace {

// The broker holding the port is asked to stop with one system.multicall holding `kill`; each
// result goes to standard output. False when nothing answers as a broker of this user.
bool askHolderToStop(const std::string& key) {
    try {
        xmlrpc_c::value_struct killCall(std::map<std::string, xmlrpc_c::value>{
            {"methodName", xmlrpc_c::value_string("kill")},
            {"params", xmlrpc_c::value_array(std::vector<xmlrpc_c::value>{})}});
        xmlrpc_c::paramList params;
        // The multicall takes a single parameter, itself an array of call structs, hence the array
        // around the one call inside the parameter list.
        params.add(xmlrpc_c::value_array(std::vector<xmlrpc_c::value>{killCall}));
        const xmlrpc_c::value_array results(BrokerClient(key).call("system.multicall", params));
        // A call that succeeded comes back as an array around its value. A fault comes back as a
        // struct, which value_array refuses by throwing, so it ends in the catch below and counts
        // as no answer.
        for (const xmlrpc_c::value& result : results.vectorValueValue()) {
            const auto answer = xmlrpc_c::value_array(result).vectorValueValue();
            BrokerOutput::out() << (answer.empty()
                                        ? std::string("(none)")
                                        : xmlrpc_c::value_string(answer.front()).cvalue())
                                << std::endl;
        }
        return true;
    } catch (const std::exception& e) {
        BrokerOutput::out() << e.what() << std::endl;
        return false;
    }
}

} // namespace

int runPasses(const std::string& key) {
    BrokerControl control;
    int timeout = 0;
    int status = 1;
    bool holderAnswered = true;
    while (!control.quit) {
        try {
            servePass(key, control);
            status = 0;
        } catch (const BrokerSystem::SocketError& e) {
            if (e.addressInUse) {
                BrokerOutput::out() << e.code << std::endl;
                holderAnswered = askHolderToStop(key);
                // Together with the sleep that follows every pass, this gives the old holder about
                // two seconds to let go of the port.
                BrokerSystem::sleepOneSecond();
            } else {
                BrokerOutput::out() << "quit: " << e.code << " " << e.name << std::endl;
                control.quit = true;
            }
        } catch (const std::exception& e) {
            // Quit stays as it was, so after any other failure the loop tries again.
            BrokerOutput::out() << e.what() << std::endl << "fail" << std::endl;
        }
        BrokerSystem::sleepOneSecond();
        // Every pass counts, whatever its outcome. With TIMEOUT at 6, the sixth pass makes the
        // count 6 and the loop goes on; the seventh makes it 7 and ends it.
        if (++timeout > TIMEOUT)
            control.quit = true;
        // This returns 1 directly, whatever status holds, since another try would meet the same
        // holder.
        if (!holderAnswered)
            return 1;
        if (BrokerSystem::interrupted())
            control.quit = true;
    }
    return status;
}
