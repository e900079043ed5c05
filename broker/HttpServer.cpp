// SPDX-License-Identifier: GPL-3.0-or-later
#include "broker/HttpServer.h"

#include "DiskIO/protocol/BrokerProtocol.h"
#include "broker/BrokerOutput.h"
#include "broker/BrokerProof.h"
#include "broker/BrokerSystem.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <microhttpd.h>
#if !defined(_WIN32)
#include <netinet/in.h>
#endif
#include <openssl/rand.h>
#include <stdexcept>

namespace {

constexpr const char* REALM = "Sectorgate";
// A nonce serves for this long before the client is asked to take a new one.
constexpr unsigned NONCE_SECONDS = 300;
// Nonces whose counts are remembered: a count seen before is refused.
constexpr unsigned NONCE_TABLE = 1024;
// Each connection's memory for a request's head and the body in transit. The server clears all
// of it for every request, so more than a large body's read buffer only costs time.
constexpr std::size_t CONNECTION_MEMORY = 64 * 1024;

std::string randomHex(std::size_t bytes) {
    std::string random(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(random.data()), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("The system gave no random bytes");
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : random) {
        text.push_back(digits[c >> 4]);
        text.push_back(digits[c & 15]);
    }
    return text;
}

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

} // namespace

struct HttpServer::Connection {
    std::string client;
    MHD_socket socket = MHD_INVALID_SOCKET;
    Clock::time_point since = Clock::now(); // when it became ready for its request
    bool cut = false;                       // past its deadline
    int requests = 0;                       // logged so far
    // The request in hand.
    bool open = false;    // a request line has come
    bool started = false; // its head has come and been judged
    bool responded = false;
    std::string line;
    int status = 0; // 0 while admitted; the refusal otherwise
    bool stale = false;
    std::string challenge;
    std::size_t length = 0;
    std::string body;
    std::string answer;
    std::string proof;

    void reset() {
        open = started = stale = responded = false;
        status = 0;
        line.clear();
        challenge.clear();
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
            if (state->status == 0 && state->body.size() + *uploadSize <= state->length)
                state->body.append(upload, *uploadSize);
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
    : key_(key), opaque_(randomHex(16)), nonceRandom_(randomHex(32)), methods_(methods) {
    daemon_ = MHD_start_daemon(
        MHD_NO_FLAG, 0, nullptr, nullptr, &HttpCallbacks::request, this, MHD_OPTION_LISTEN_SOCKET,
        static_cast<MHD_socket>(listeningSocket), MHD_OPTION_CONNECTION_LIMIT, CONNECTION_LIMIT,
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(REQUEST_DEADLINE.count()),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, CONNECTION_MEMORY, MHD_OPTION_DIGEST_AUTH_RANDOM,
        nonceRandom_.size(), nonceRandom_.data(), MHD_OPTION_NONCE_NC_SIZE, NONCE_TABLE,
        MHD_OPTION_NOTIFY_CONNECTION, &HttpCallbacks::notifyConnection, this,
        MHD_OPTION_URI_LOG_CALLBACK, &HttpCallbacks::requestLine, this, MHD_OPTION_NOTIFY_COMPLETED,
        &HttpCallbacks::completed, this, MHD_OPTION_END);
    if (!daemon_)
        throw std::runtime_error("Cannot start the HTTP server");
}

HttpServer::~HttpServer() {
    MHD_stop_daemon(daemon_); // closes the connections and the listening socket
}

void HttpServer::runFor(std::chrono::milliseconds wait) {
    MHD_run_wait(daemon_, static_cast<std::int32_t>(wait.count()));
    cutOverdueConnections();
}

// The deadline is kept here, not by the server's idle timeout: shutting the socket down makes
// the server close the connection at its next look, from this same thread. It covers the
// arrival of a request, never the broker's own work on it (a flush of a slow card) or the
// sending of its answer (a client that stops reading meets the server's idle timeout).
void HttpServer::cutOverdueConnections() {
    const auto now = Clock::now();
    bool cut = false;
    for (Connection* state : connections_)
        if (!state->cut && !state->responded && now - state->since > REQUEST_DEADLINE &&
            state->socket != MHD_INVALID_SOCKET) {
            state->cut = cut = true;
            ::shutdown(state->socket, 2); // SHUT_RDWR, SD_BOTH
        }
    if (cut)
        MHD_run(daemon_);
}

int HttpServer::admit(MHD_Connection* connection, Connection& state, const char* url,
                      const char* method) {
    if (std::strcmp(url, "/") != 0 && std::strcmp(url, "/RPC2") != 0)
        return 404;
    const int checked = MHD_digest_auth_check2(connection, REALM, BROKER_USER, key_.c_str(),
                                               NONCE_SECONDS, MHD_DIGEST_ALG_SHA256);
    if (checked != MHD_YES) {
        state.stale = checked == MHD_INVALID_NONCE;
        return 401;
    }
    if (std::strcmp(method, "POST") != 0)
        return 405;
    const char* length =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    char* end = nullptr;
    const unsigned long long declared = length ? std::strtoull(length, &end, 10) : 0;
    if (!length || *end || declared == 0)
        return 411;
    if (declared > MAX_REQUEST_BODY)
        return 413;
    if (const char* challenge = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                            BrokerProof::CHALLENGE_HEADER)) {
        if (!BrokerProof::isChallenge(challenge))
            return 400;
        state.challenge = challenge;
    }
    state.length = static_cast<std::size_t>(declared);
    state.body.reserve(state.length);
    return 0;
}

int HttpServer::respond(MHD_Connection* connection, Connection& state) {
    ++inFlight_;
    state.responded = true;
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
        MHD_Result queued;
        if (state.status == 401) {
            queued = MHD_queue_auth_fail_response2(connection, REALM, opaque_.c_str(), response,
                                                   state.stale ? MHD_YES : MHD_NO,
                                                   MHD_DIGEST_ALG_SHA256);
        } else {
            if (state.status == 405)
                MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "POST");
            queued = MHD_queue_response(connection, static_cast<unsigned>(state.status), response);
        }
        MHD_destroy_response(response);
        return queued == MHD_YES;
    }
    if (state.body.size() != state.length)
        return false;
    int status = 200;
    try {
        // Faults of the methods are answers like any other (HTTP 200).
        state.answer = methods_.answer(state.body);
    } catch (const std::exception& e) {
        status = state.status = 500;
        state.answer = std::string(e.what()) + "\n";
    }
    state.body = std::string(); // a large call's memory goes at once
    MHD_Response* response = MHD_create_response_from_buffer(
        state.answer.size(), state.answer.data(), MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                            status == 200 ? "text/xml" : "text/plain");
    if (!state.challenge.empty()) {
        state.proof = BrokerProof::proof(key_, state.challenge, state.answer);
        MHD_add_response_header(response, BrokerProof::PROOF_HEADER, state.proof.c_str());
    }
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
