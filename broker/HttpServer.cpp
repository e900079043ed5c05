// SPDX-License-Identifier: GPL-3.0-or-later
#include "broker/HttpServer.h"

#include "broker/BrokerAuth.h"
#include "broker/BrokerOutput.h"
#include "broker/BrokerSystem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <microhttpd.h>
#if defined(_WIN32)
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <sys/select.h>
#endif
#include <optional>
#include <stdexcept>

namespace {

// Each connection's memory for a request's head and the body in transit. The server clears all
// of it for every request, so more than a large body's read buffer only costs time.
constexpr std::size_t CONNECTION_MEMORY = 64 * 1024;
// The server's own table: room for the connections dropped here but not yet closed there. With
// the listening socket it stays within Windows's 64 sockets per select.
constexpr unsigned SERVER_CONNECTIONS = 2 * HttpServer::CONNECTION_LIMIT;
// Connections taken per look: the rest wait in the system's queue while those taken are read.
// A newcomer is read before CONNECTION_LIMIT / ACCEPT_BATCH looks have passed, so however fast
// a flood arrives, the newcomer's request is judged before the flood can push it out.
constexpr int ACCEPT_BATCH = 4;

std::string clientAddress(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr || info->client_addr->sa_family != AF_INET)
        return "-";
    const auto* address = reinterpret_cast<const sockaddr_in*>(info->client_addr);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&address->sin_addr);
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
           std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
}

// What a client sent, fit for one log line: printable ASCII only, and not too long.
std::string printable(const char* text) {
    std::string line;
    for (const char* c = text; *c && line.size() < 200; ++c)
        line.push_back(*c >= 0x20 && *c < 0x7f ? *c : '?');
    if (std::strlen(text) > 200)
        line += "...";
    return line;
}

std::string header(MHD_Connection* connection, const char* name) {
    const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    return value ? value : "";
}

} // namespace

struct HttpServer::Connection {
    std::string client;
    MHD_socket socket = MHD_INVALID_SOCKET;
    std::uint64_t order = 0;                // its place in the order of arrival
    Clock::time_point since = Clock::now(); // when it became ready for its request
    bool cut = false;                       // dropped, or past its deadline
    bool proven = false;                    // a request of it proved the key
    int requests = 0;                       // logged so far
    // The request in hand.
    bool open = false;    // a request line has come
    bool started = false; // its head has come and been judged
    bool responded = false;
    std::string line;
    int status = 0; // 0 while admitted; the refusal otherwise
    bool unknownSession = false;
    std::string method, path;
    std::string nonce; // an open's client nonce; empty for a call
    std::string session, mac;
    std::uint64_t counter = 0;
    std::optional<BrokerAuth::BodyHash> hash;
    std::size_t length = 0;
    std::string body;
    std::string answer;
    std::string proof;
    std::string sessionKey; // of the request in hand, once it proved the key

    void reset() {
        open = started = unknownSession = responded = false;
        status = 0;
        line.clear();
        nonce.clear();
        session.clear();
        mac.clear();
        sessionKey.clear();
        counter = 0;
        hash.reset();
        body.clear();
        length = 0;
        since = Clock::now();
    }
};

// libmicrohttpd's callbacks, in the order a connection meets them.
struct HttpCallbacks {
    static void notifyConnection(void* self, MHD_Connection* connection, void** context,
                                 MHD_ConnectionNotificationCode code) {
        auto& server = *static_cast<HttpServer*>(self);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            auto* state = new HttpServer::Connection;
            state->client = clientAddress(connection);
            state->order = server.accepted_;
            if (const auto* info =
                    MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
                state->socket = info->connect_fd;
            server.connections_.insert(state);
            *context = state;
            return;
        }
        auto* state = static_cast<HttpServer::Connection*>(*context);
        if (!state)
            return;
        // A request the HTTP layer refused, or one that did not arrive in time; a connection
        // that carried no request at all counts as one. An idle kept connection closes
        // unlogged.
        if (state->open || state->requests == 0)
            server.logRequest(*state, state->cut ? 408 : 400);
        server.connections_.erase(state);
        delete state;
        *context = nullptr;
    }

    static void* requestLine(void* self, const char* uri, MHD_Connection* connection) {
        (void)self;
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        auto* state = info ? static_cast<HttpServer::Connection*>(info->socket_context) : nullptr;
        if (state) {
            state->open = true;
            state->line = printable(uri);
        }
        return state;
    }

    static MHD_Result request(void* self, MHD_Connection* connection, const char* url,
                              const char* method, const char* version, const char* upload,
                              std::size_t* uploadSize, void** context) {
        auto& server = *static_cast<HttpServer*>(self);
        auto* state = static_cast<HttpServer::Connection*>(*context);
        if (!state)
            return MHD_NO;
        if (!state->started) {
            state->started = true;
            state->line = printable(method) + " " + state->line + " " + printable(version);
            state->status = server.admit(connection, *state, url, method);
            return MHD_YES;
        }
        if (*uploadSize > 0) {
            // A refused request's body is read and dropped.
            if (state->status == 0 && state->body.size() + *uploadSize <= state->length) {
                state->body.append(upload, *uploadSize);
                state->hash->add(std::string_view(upload, *uploadSize));
            }
            *uploadSize = 0;
            return MHD_YES;
        }
        return server.respond(connection, *state) ? MHD_YES : MHD_NO;
    }

    static void completed(void* self, MHD_Connection*, void** context,
                          MHD_RequestTerminationCode code) {
        auto& server = *static_cast<HttpServer*>(self);
        auto* state = static_cast<HttpServer::Connection*>(*context);
        if (!state)
            return;
        if (state->responded)
            --server.inFlight_;
        server.logRequest(*state, code == MHD_REQUEST_TERMINATED_COMPLETED_OK
                                      ? (state->status ? state->status : 200)
                                      : (state->cut ? 408 : 400));
        state->reset();
        state->answer.clear();
    }
};

HttpServer::HttpServer(std::intptr_t listeningSocket, const std::string& key,
                       BrokerMethods& methods)
    : listener_(listeningSocket), sessions_(key), methods_(methods) {
    BrokerSystem::makeNonBlocking(listener_);
    daemon_ = MHD_start_daemon(
        MHD_USE_NO_LISTEN_SOCKET, 0, nullptr, nullptr, &HttpCallbacks::request, this,
        MHD_OPTION_CONNECTION_LIMIT, SERVER_CONNECTIONS, MHD_OPTION_CONNECTION_TIMEOUT,
        static_cast<unsigned>(REQUEST_DEADLINE.count()), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        CONNECTION_MEMORY, MHD_OPTION_NOTIFY_CONNECTION, &HttpCallbacks::notifyConnection, this,
        MHD_OPTION_URI_LOG_CALLBACK, &HttpCallbacks::requestLine, this, MHD_OPTION_NOTIFY_COMPLETED,
        &HttpCallbacks::completed, this, MHD_OPTION_END);
    if (!daemon_) {
        BrokerSystem::closeSocket(listener_);
        throw std::runtime_error("Cannot start the HTTP server");
    }
}

HttpServer::~HttpServer() {
    MHD_stop_daemon(daemon_); // closes the connections
    BrokerSystem::closeSocket(listener_);
}

void HttpServer::runFor(std::chrono::milliseconds wait) {
    fd_set readable, writable, failed;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    MHD_socket highest = 0;
    MHD_get_fdset2(daemon_, &readable, &writable, &failed, &highest, FD_SETSIZE);
    const auto listener = static_cast<MHD_socket>(listener_);
    FD_SET(listener, &readable);
    highest = std::max(highest, listener);
    MHD_UNSIGNED_LONG_LONG serverWait = 0;
    auto milliseconds = static_cast<long long>(wait.count());
    if (MHD_get_timeout(daemon_, &serverWait) == MHD_YES)
        milliseconds = std::min(milliseconds, static_cast<long long>(serverWait));
    timeval timeout{static_cast<long>(milliseconds / 1000),
                    static_cast<long>(milliseconds % 1000 * 1000)};
    const int ready =
        ::select(static_cast<int>(highest) + 1, &readable, &writable, &failed, &timeout);
    if (ready > 0 && FD_ISSET(listener, &readable))
        acceptWaiting();
    if (ready < 0) {
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        FD_ZERO(&failed);
    }
    MHD_run_from_select(daemon_, &readable, &writable, &failed);
    cutOverdueConnections();
}

// The connections waiting are taken, a few at a time. When the table is full, the oldest
// connection that has proven nothing makes room; when every one has proven the key, the
// newcomer is closed.
void HttpServer::acceptWaiting() {
    for (int taken = 0; taken < ACCEPT_BATCH; ++taken) {
        const auto accepted = BrokerSystem::acceptConnection(listener_);
        if (!accepted)
            return;
        std::size_t live = 0;
        Connection* oldest = nullptr;
        for (Connection* state : connections_) {
            if (state->cut)
                continue;
            ++live;
            if (!state->proven && !state->responded && (!oldest || state->order < oldest->order))
                oldest = state;
        }
        if (live >= CONNECTION_LIMIT) {
            if (!oldest) {
                BrokerSystem::closeSocket(accepted->socket);
                continue;
            }
            cut(*oldest);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        std::memcpy(&address.sin_addr, accepted->address, 4);
        ++accepted_;
        // The server closes the socket itself when it cannot take it.
        MHD_add_connection(daemon_, static_cast<MHD_socket>(accepted->socket),
                           reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
}

void HttpServer::cut(Connection& state) {
    state.cut = true;
    if (state.socket != MHD_INVALID_SOCKET)
        BrokerSystem::shutdownSocket(static_cast<std::intptr_t>(state.socket));
}

// The deadline is kept here, not by the server's idle timeout: shutting the socket down makes
// the server close the connection at its next look, from this same thread. It covers the
// arrival of a request, never the broker's own work on it (a flush of a slow card) or the
// sending of its answer (a client that stops reading meets the server's idle timeout).
void HttpServer::cutOverdueConnections() {
    const auto now = Clock::now();
    bool any = false;
    for (Connection* state : connections_)
        if (!state->cut && !state->responded && now - state->since > REQUEST_DEADLINE) {
            cut(*state);
            any = true;
        }
    if (any)
        MHD_run(daemon_);
}

// The head: where it goes and whether it may prove the key. The MAC itself needs the body's
// hash, so it is checked once the body has come (authenticate).
int HttpServer::admit(MHD_Connection* connection, Connection& state, const char* url,
                      const char* method) {
    if (std::strcmp(url, "/") != 0 && std::strcmp(url, "/RPC2") != 0)
        return 404;
    state.method = method;
    state.path = url;
    state.mac = header(connection, BrokerAuth::MAC_HEADER);
    state.nonce = header(connection, BrokerAuth::OPEN_HEADER);
    if (!BrokerAuth::isHex(state.mac, 64))
        return 401;
    if (!state.nonce.empty()) {
        if (!BrokerAuth::isHex(state.nonce, 64))
            return 401;
    } else {
        state.session = header(connection, BrokerAuth::SESSION_HEADER);
        state.counter = BrokerAuth::parseCounter(header(connection, BrokerAuth::COUNTER_HEADER));
        if (!BrokerAuth::isHex(state.session, 32) || state.counter == 0)
            return 401;
        if (!sessions_.keyOf(state.session)) {
            state.unknownSession = true;
            return 401;
        }
        if (!sessions_.fresh(state.session, state.counter))
            return 401;
    }
    if (std::strcmp(method, "POST") != 0)
        return 405;
    const char* length =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    char* end = nullptr;
    const unsigned long long declared = length ? std::strtoull(length, &end, 10) : 0;
    if (!length || *end)
        return 411;
    if (declared > MAX_REQUEST_BODY)
        return 413;
    if (!state.nonce.empty() && declared != 0)
        return 400; // an open carries nothing to do
    state.length = static_cast<std::size_t>(declared);
    state.body.reserve(state.length);
    state.hash.emplace();
    return 0;
}

// The request's MAC against its body, before anything reads the body: a session opened, or the
// counter of the call's session moved.
bool HttpServer::authenticate(Connection& state) {
    const std::string hash = state.hash->hex();
    if (!state.nonce.empty()) {
        const auto opened = sessions_.open(state.nonce, state.mac, state.method, state.path, hash);
        if (opened.result != BrokerSessions::OpenResult::Opened)
            return false;
        state.session = opened.session;
        state.sessionKey = opened.sessionKey;
        return true;
    }
    if (!sessions_.accept(state.session, state.counter, state.mac, state.method, state.path, hash))
        return false;
    state.sessionKey = *sessions_.keyOf(state.session);
    return true;
}

int HttpServer::respond(MHD_Connection* connection, Connection& state) {
    ++inFlight_;
    state.responded = true;
    if (state.status == 0 && state.body.size() != state.length)
        return false;
    if (state.status == 0 && !authenticate(state))
        state.status = 401;
    if (state.status != 0) {
        static const char* const texts[] = {
            "Authorization required\n",  "No such path\n",      "POST only\n",
            "Content-Length required\n", "Request too large\n", "Bad request\n"};
        const char* text = state.status == 401   ? texts[0]
                           : state.status == 404 ? texts[1]
                           : state.status == 405 ? texts[2]
                           : state.status == 411 ? texts[3]
                           : state.status == 413 ? texts[4]
                                                 : texts[5];
        MHD_Response* response = MHD_create_response_from_buffer(
            std::strlen(text), const_cast<char*>(text), MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain");
        // One request that proves nothing per connection.
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        if (state.unknownSession)
            MHD_add_response_header(response, BrokerAuth::REFUSAL_HEADER,
                                    BrokerAuth::UNKNOWN_SESSION);
        if (state.status == 405)
            MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "POST");
        const MHD_Result queued =
            MHD_queue_response(connection, static_cast<unsigned>(state.status), response);
        MHD_destroy_response(response);
        state.body = std::string();
        return queued == MHD_YES;
    }
    state.proven = true;
    int status = 200;
    if (state.nonce.empty()) {
        try {
            // Faults of the methods are answers like any other (HTTP 200).
            state.answer = methods_.answer(state.body);
        } catch (const std::exception& e) {
            status = state.status = 500;
            state.answer = std::string(e.what()) + "\n";
        }
    }
    state.body = std::string(); // a large call's memory goes at once
    MHD_Response* response = MHD_create_response_from_buffer(
        state.answer.size(), state.answer.data(), MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                            status == 200 ? "text/xml" : "text/plain");
    if (!state.nonce.empty())
        MHD_add_response_header(response, BrokerAuth::SESSION_HEADER, state.session.c_str());
    state.proof = BrokerAuth::answerProof(state.sessionKey, state.mac, status, state.answer);
    MHD_add_response_header(response, BrokerAuth::PROOF_HEADER, state.proof.c_str());
    const MHD_Result queued =
        MHD_queue_response(connection, static_cast<unsigned>(status), response);
    MHD_destroy_response(response);
    return queued == MHD_YES;
}

void HttpServer::logRequest(Connection& state, int status) {
    const struct tm now = BrokerSystem::localTimeNow();
    char when[64];
    std::strftime(when, sizeof when, "%d/%b/%Y %H:%M:%S", &now);
    BrokerOutput::log() << state.client << " - - [" << when << "] \""
                        << (state.line.empty() ? "-" : state.line) << "\" " << status << std::endl;
    state.open = false;
    ++state.requests;
}
