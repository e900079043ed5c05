#include "broker/BrokerClient.h"

#include "broker/XmlGuard.h"

#include <mutex>
#include <xmlrpc-c/client.hpp>
#include <xmlrpc-c/client_transport.hpp>
#include <xmlrpc-c/xml.hpp>

namespace {

void allowLargeAnswers() {
    // The library's 512 KiB limit on an answer's XML would refuse a read of 2 MiB.
    static std::once_flag once;
    std::call_once(once, [] { xmlrpc_limit_set(XMLRPC_XML_SIZE_LIMIT_ID, 32u << 20); });
}

} // namespace

BrokerClient::BrokerClient(const std::string& key, std::uint16_t port) {
    allowLargeAnswers();
    transport_ = std::make_unique<xmlrpc_c::clientXmlTransport_curl>(
        xmlrpc_c::clientXmlTransport_curl::constrOpt()
            .timeout(0) // no time limit
            .proxy("")  // loopback: never through an http_proxy of the environment
            .dont_advertise(true));
    carriage_ = std::make_unique<xmlrpc_c::carriageParm_curl0>(
        "http://" + std::string(BROKER_HOST) + ":" + std::to_string(port) + "/RPC2");
    carriage_->setBasicAuth(BROKER_USER, key);
}

BrokerClient::~BrokerClient() = default;

// The answer is parsed here, after XmlGuard, never inside the library's client.
xmlrpc_c::value BrokerClient::call(const std::string& method, const xmlrpc_c::paramList& params) {
    std::string document;
    xmlrpc_c::xml::generateCall(method, params, &document);
    return resultOf(post(method, document));
}

std::string BrokerClient::post(const std::string& method, const std::string& callDocument) {
    std::string response;
    try {
        transport_->call(carriage_.get(), callDocument, &response);
    } catch (const std::exception& e) {
        throw BrokerUnreachable("The disk broker did not answer " + method + ": " + e.what());
    }
    return response;
}

xmlrpc_c::value BrokerClient::resultOf(const std::string& responseDocument) {
    if (const auto refused = XmlGuard::refusal(responseDocument))
        throw BrokerUnreachable("The disk broker's answer is not XML-RPC: " + *refused);
    xmlrpc_c::rpcOutcome outcome;
    try {
        xmlrpc_c::xml::parseResponse(responseDocument, &outcome);
    } catch (const std::exception& e) {
        throw BrokerUnreachable(std::string("The disk broker's answer is not XML-RPC: ") +
                                e.what());
    }
    if (!outcome.succeeded()) {
        const xmlrpc_c::fault fault = outcome.getFault();
        throw BrokerFault(fault.getCode(), fault.getDescription());
    }
    return outcome.getResult();
}
