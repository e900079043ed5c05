#pragma once

#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/protocol/BrokerProtocol.h"

#include <cstdint>
#include <memory>
#include <string>
#include <xmlrpc-c/base.hpp>

namespace xmlrpc_c {
class clientXmlTransport_curl;
class carriageParm_curl0;
} // namespace xmlrpc_c

// No answer from the broker: nothing listens on its port, the connection broke, or the answer
// was not XML-RPC (a wrong key gets HTTP 401).
class BrokerUnreachable : public DiskIOError {
  public:
    using DiskIOError::DiskIOError;
};

// The broker answered with an XML-RPC fault: its text names the error's kind and message.
class BrokerFault : public DiskIOError {
  public:
    BrokerFault(int code, const std::string& text) : DiskIOError(text), code(code) {}
    int code;
};

// Authenticated XML-RPC calls to the broker on 127.0.0.1, one at a time, each waiting for its
// answer without a time limit. The connection stays open between calls.
class BrokerClient {
  public:
    BrokerClient(const std::string& key, std::uint16_t port = BROKER_PORT);
    ~BrokerClient();
    BrokerClient(const BrokerClient&) = delete;
    BrokerClient& operator=(const BrokerClient&) = delete;

    xmlrpc_c::value call(const std::string& method, const xmlrpc_c::paramList& params = {});
    // Sends a call document made elsewhere and returns the response document as it came.
    std::string post(const std::string& method, const std::string& callDocument);
    // The result of a response document, or its fault raised.
    static xmlrpc_c::value resultOf(const std::string& responseDocument);

  private:
    std::unique_ptr<xmlrpc_c::clientXmlTransport_curl> transport_;
    std::unique_ptr<xmlrpc_c::carriageParm_curl0> carriage_;
};
