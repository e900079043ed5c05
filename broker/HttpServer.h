// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "broker/BrokerService.h"
#include "broker/BrokerSessions.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

struct MHD_Daemon;
struct MHD_Connection;

// The broker's HTTP layer on the listening socket it is handed (libmicrohttpd, driven from the
// broker's one thread). Every request is a POST to "/" or "/RPC2" (404 elsewhere) that proves
// the key (BrokerAuth: a session's open, or a call of a session; 401 otherwise, judged on the
// head before anything else and on the body before it is parsed), POST only (405), with a
// Content-Length of at most MAX_REQUEST_BODY (411, 413). The body of a refused request is read
// and dropped so that the client gets the status rather than a reset connection; the
// connection is closed after it, so a connection carries at most one request that did not
// prove the key. Every answer to a request that proved the key carries the proof.
//
// A client can hold no one else: the connections are accepted here and handed to the server,
// at most CONNECTION_LIMIT at once; when the table is full, the oldest connection that has not
// yet proven the key is dropped for the new one. Connections are read side by side, and each
// request must be complete within REQUEST_DEADLINE of its connection becoming ready for it;
// calls are still answered one at a time. Every request gets one line on standard error:
// client, time, request line and status, those refused by the HTTP layer or cut at the
// deadline (408) included.
class HttpServer {
  public:
    static constexpr unsigned CONNECTION_LIMIT = 16;
    static constexpr std::chrono::seconds REQUEST_DEADLINE{5};
    // A write of 16384 sectors is 8 MiB, about 11 MB in base64; nothing the editor sends is
    // larger.
    static constexpr std::size_t MAX_REQUEST_BODY = 16u << 20;

    // Takes the socket over: it is closed with the server.
    HttpServer(std::intptr_t listeningSocket, const std::string& key, BrokerMethods& methods);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Serves what arrives within `wait`, then cuts the connections past their deadline.
    void runFor(std::chrono::milliseconds wait);
    // Answers queued but not yet sent (the last one after closeDisk or kill).
    bool answersInFlight() const { return inFlight_ > 0; }

    struct Connection; // one client connection and the request it is on

  private:
    using Clock = std::chrono::steady_clock;
    friend struct HttpCallbacks;

    void acceptWaiting();
    int admit(MHD_Connection* connection, Connection& state, const char* url, const char* method);
    int respond(MHD_Connection* connection, Connection& state);
    bool authenticate(Connection& state);
    void logRequest(Connection& state, int status);
    void cutOverdueConnections();
    void cut(Connection& state);

    MHD_Daemon* daemon_ = nullptr;
    std::intptr_t listener_;
    BrokerSessions sessions_;
    BrokerMethods& methods_;
    std::set<Connection*> connections_;
    std::uint64_t accepted_ = 0; // connections so far: their order of arrival
    int inFlight_ = 0;
};
