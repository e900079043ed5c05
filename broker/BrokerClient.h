// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/protocol/BrokerProtocol.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <xmlrpc-c/base.hpp>

// No answer from the broker: nothing listens on its port, the connection broke, or no answer
// came within the call's time limit.
class BrokerUnreachable : public DiskIOError {
  public:
    using DiskIOError::DiskIOError;
};

// Something answered on the broker's port without proving that it knows the key (or refused
// ours): not this user's broker, or a request changed on its way. Nothing more is sent to it.
class BrokerNotProven : public BrokerUnreachable {
  public:
    using BrokerUnreachable::BrokerUnreachable;
};

// The broker answered with an XML-RPC fault: its text names the error's kind and message.
class BrokerFault : public DiskIOError {
  public:
    BrokerFault(int code, const std::string& text) : DiskIOError(text), code(code) {}
    int code;
};

// XML-RPC calls to the broker on 127.0.0.1, one at a time, over one kept connection. Each call
// is authenticated whole in a session of the key (BrokerAuth), opened with the first call and
// opened again, once and quietly, when the broker no longer knows it (it was restarted); an
// answer is taken only with the proof that binds it to its request. Each call has a time limit,
// within which a refused or broken connection is tried again.
class BrokerClient {
  public:
    using Limit = std::chrono::milliseconds;
    // Long enough for a slow card: a flush may write out a great deal.
    static constexpr Limit FLUSH_LIMIT{30000};
    static constexpr Limit CALL_LIMIT{10000};

    BrokerClient(const std::string& key, std::uint16_t port = BROKER_PORT);
    ~BrokerClient();
    BrokerClient(const BrokerClient&) = delete;
    BrokerClient& operator=(const BrokerClient&) = delete;

    xmlrpc_c::value call(const std::string& method, const xmlrpc_c::paramList& params = {},
                         Limit limit = CALL_LIMIT);
    // Sends a call document made elsewhere and returns the response document as it came; the
    // text it returns is valid until the next call.
    const std::string& post(const std::string& method, const std::string& callDocument,
                            Limit limit = CALL_LIMIT);
    // The result of a response document, or its fault raised.
    static xmlrpc_c::value resultOf(const std::string& responseDocument);

  private:
    struct Exchange; // one HTTP request and what came back
    // One request sent (tried again on a refused or broken connection until `end`), its
    // authentication made by `prepare` for each attempt.
    void send(Exchange& exchange, const std::string& method,
              std::chrono::steady_clock::time_point end,
              const std::function<void(Exchange&)>& prepare);
    void openSession(const std::string& method, std::chrono::steady_clock::time_point end);

    void* curl_; // the kept easy handle (its connection is reused)
    void* headers_ = nullptr;
    std::string key_;
    std::string url_;
    std::string session_;    // empty until one is open
    std::string sessionKey_; // its key
    std::uint64_t counter_ = 0;
    std::string answer_; // the answer's body, in a buffer kept from call to call
};
