// SPDX-License-Identifier: GPL-3.0-or-later
#include "broker/BrokerClient.h"

#include "broker/BrokerAuth.h"
#include "broker/XmlGuard.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <curl/curl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
#include <xmlrpc-c/xml.hpp>

namespace {

// The path of every request.
constexpr const char* REQUEST_PATH = "/RPC2";

// Carries XML-RPC calls over HTTP with libcurl and accepts an answer only if its proof matches.
// call builds the document, post sends it with a new challenge, and resultOf turns the answer into
// a value or an exception. While curl_easy_perform runs, readHeader and readBody fill post's
// Reception, which refers to strings owned by the client, so the hash is ready to compare when the
// transfer ends. Those strings are reused by the next call, which is why a client can serve only
// one call at a time.
void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // The library's 512 KiB limit on an answer's XML would refuse a read of 2 MiB.
        xmlrpc_limit_set(XMLRPC_XML_SIZE_LIMIT_ID, 32u << 20);
    });
}

CURL* handle(void* curl) {
    return static_cast<CURL*>(curl);
}

} // namespace

// One request and what came back. A status line starts a response anew.
struct BrokerClient::Exchange {
    std::vector<std::string> headers; // the authentication headers of the request
    std::string mac;                  // the request's MAC
    std::string& body;                // the answer's body (kept from call to call)
    long status = 0;
    std::string proof = {}, session = {}, refusal = {};
};

namespace {

std::size_t readBody(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// The value of a header line of this name (case-insensitive), or nullopt.
std::optional<std::string_view> valueOf(std::string_view line, std::string_view name) {
    if (line.size() <= name.size() || line[name.size()] != ':' ||
        !std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
        }))
        return std::nullopt;
    std::string_view value = line.substr(name.size() + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
        value.remove_suffix(1);
    return value;
}

template <typename Exchange>
std::size_t readHeader(char* data, std::size_t size, std::size_t count, void* target) {
    auto& exchange = *static_cast<Exchange*>(target);
    const std::string_view line(data, size * count);
    if (line.substr(0, 5) == "HTTP/") {
        exchange.proof.clear();
        exchange.session.clear();
        exchange.refusal.clear();
        exchange.body.clear();
        const std::size_t space = line.find(' ');
        exchange.status =
            space == std::string_view::npos
                ? 0
                : std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
    } else if (auto proof = valueOf(line, BrokerAuth::PROOF_HEADER)) {
        exchange.proof.assign(*proof);
    } else if (auto session = valueOf(line, BrokerAuth::SESSION_HEADER)) {
        exchange.session.assign(*session);
    } else if (auto refusal = valueOf(line, BrokerAuth::REFUSAL_HEADER)) {
        exchange.refusal.assign(*refusal);
    }
    return size * count;
}

// Failures of the connection itself, before an answer came: the broker was not listening yet,
// dropped the connection, or closed a kept one. Tried again within the call's limit.
bool connectionFailed(CURLcode result) {
    return result == CURLE_COULDNT_CONNECT || result == CURLE_SEND_ERROR ||
           result == CURLE_RECV_ERROR || result == CURLE_GOT_NOTHING;
}

using Clock = std::chrono::steady_clock;
// How long a refused or broken connection is tried again, within the call's own limit.
constexpr std::chrono::milliseconds RETRY_WINDOW{2000};

} // namespace

BrokerClient::BrokerClient(const std::string& key, std::uint16_t port)
    : curl_(nullptr), key_(key),
      url_("http://" + std::string(BROKER_HOST) + ":" + std::to_string(port) + REQUEST_PATH) {
    initialiseOnce();
    curl_ = curl_easy_init();
    if (!curl_)
        throw BrokerUnreachable("Cannot make an HTTP client for the disk broker");
    CURL* curl = handle(curl_);
    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, "");    // loopback: never through an http_proxy
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L); // time limits without SIGALRM
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, readBody);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, readHeader<Exchange>);
    // Answers of a few MB come in large pieces rather than libcurl's default 16 KiB.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024);
    answer_.reserve(12u << 20); // a read of 16384 sectors, in base64
}

BrokerClient::~BrokerClient() {
    curl_slist_free_all(static_cast<curl_slist*>(headers_));
    curl_easy_cleanup(handle(curl_));
}

xmlrpc_c::value BrokerClient::call(const std::string& method, const xmlrpc_c::paramList& params,
                                   Limit limit) {
    std::string document;
    xmlrpc_c::xml::generateCall(method, params, &document);
    return resultOf(post(method, document, limit));
}

void BrokerClient::send(Exchange& exchange, const std::string& method, Clock::time_point end,
                        const std::function<void(Exchange&)>& prepare) {
    CURL* curl = handle(curl_);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange.body);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
    // A broker that is gone is not waited for long: the caller reports the failure.
    const auto retryEnd = std::min(end, Clock::now() + RETRY_WINDOW);
    for (auto pause = std::chrono::milliseconds(20);; pause = std::min(pause * 2, Limit(500))) {
        const auto left = std::chrono::duration_cast<Limit>(end - Clock::now());
        if (left.count() <= 0)
            throw BrokerUnreachable("The disk broker did not answer " + method + " in time");
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        // Each attempt is a request of its own: the broker may have accepted the last one.
        prepare(exchange);
        curl_slist_free_all(static_cast<curl_slist*>(headers_));
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml");
        headers = curl_slist_append(headers, "Expect:"); // the body goes with the head at once
        for (const std::string& line : exchange.headers)
            headers = curl_slist_append(headers, line.c_str());
        headers_ = headers;
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        exchange.body.clear();
        exchange.status = 0;
        const CURLcode result = curl_easy_perform(curl);
        if (result == CURLE_OK)
            return;
        if (!connectionFailed(result) || Clock::now() + pause >= retryEnd)
            throw BrokerUnreachable("The disk broker did not answer " + method + ": " +
                                    curl_easy_strerror(result));
        std::this_thread::sleep_for(pause);
    }
}

void BrokerClient::openSession(const std::string& method, Clock::time_point end) {
    session_.clear();
    std::string nonce;
    Exchange exchange{{}, {}, answer_};
    CURL* curl = handle(curl_);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    send(exchange, method, end, [&](Exchange& attempt) {
        nonce = BrokerAuth::randomHex(32);
        attempt.mac =
            BrokerAuth::openMac(key_, nonce, "POST", REQUEST_PATH, BrokerAuth::bodyHash(""));
        attempt.headers = {std::string(BrokerAuth::OPEN_HEADER) + ": " + nonce,
                           std::string(BrokerAuth::MAC_HEADER) + ": " + attempt.mac};
    });
    const std::string sessionKey = BrokerAuth::isHex(exchange.session, 32)
                                       ? BrokerAuth::sessionKey(key_, nonce, exchange.session)
                                       : std::string();
    if (exchange.status != 200 || sessionKey.empty() ||
        !BrokerAuth::sameMac(exchange.proof,
                             BrokerAuth::answerProof(sessionKey, exchange.mac, 200, exchange.body)))
        throw BrokerNotProven("What answers on the disk broker's port (HTTP status " +
                              std::to_string(exchange.status) + " to " + method +
                              ") did not prove that it knows the key");
    session_ = exchange.session;
    sessionKey_ = sessionKey;
    counter_ = 0;
}

const std::string& BrokerClient::post(const std::string& method, const std::string& callDocument,
                                      Limit limit) {
    const auto end = Clock::now() + limit;
    const std::string hash = BrokerAuth::bodyHash(callDocument);
    Exchange exchange{{}, {}, answer_};
    for (int open = 0;; ++open) {
        if (session_.empty())
            openSession(method, end);
        CURL* curl = handle(curl_);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, callDocument.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(callDocument.size()));
        send(exchange, method, end, [&](Exchange& attempt) {
            attempt.mac = BrokerAuth::requestMac(sessionKey_, session_, ++counter_, "POST",
                                                 REQUEST_PATH, hash);
            attempt.headers = {std::string(BrokerAuth::SESSION_HEADER) + ": " + session_,
                               std::string(BrokerAuth::COUNTER_HEADER) + ": " +
                                   std::to_string(counter_),
                               std::string(BrokerAuth::MAC_HEADER) + ": " + attempt.mac};
        });
        // A broker started anew knows no session: one is opened, and the call sent once more.
        if (exchange.status == 401 && exchange.refusal == BrokerAuth::UNKNOWN_SESSION &&
            open == 0) {
            session_.clear();
            continue;
        }
        break;
    }
    if (exchange.status == 401)
        session_.clear(); // whatever refused it, the next call starts afresh
    if (exchange.status != 200 ||
        !BrokerAuth::sameMac(
            exchange.proof, BrokerAuth::answerProof(sessionKey_, exchange.mac, 200, exchange.body)))
        throw BrokerNotProven("What answers on the disk broker's port (HTTP status " +
                              std::to_string(exchange.status) + " to " + method +
                              ") did not prove that it knows the key");
    return answer_;
}

// Checks the document before the parser sees it. A refused or unparsable document raises
// BrokerUnreachable, a well-formed fault BrokerFault with its code and text.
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
