// SPDX-License-Identifier: GPL-3.0-or-later
#include "broker/BrokerClient.h"

#include "broker/BrokerProof.h"
#include "broker/XmlGuard.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <curl/curl.h>
#include <mutex>
#include <optional>
#include <xmlrpc-c/xml.hpp>

namespace {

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

// What is known of the response being read. A 401 of the Digest exchange may come first:
// each status line starts a response anew.
struct Reception {
    const std::string& key;
    const std::string& challenge;
    std::string& body;                           // kept from call to call (its memory is reserved)
    std::string& proof;                          // the proof header
    // Empty until the first status line; post takes a response that never set it as not proven.
    std::optional<BrokerProof::Running> running; // the proof of the body so far
};

// The body is hashed as it arrives, while the rest is still on its way.
std::size_t readBody(char* data, std::size_t size, std::size_t count, void* target) {
    auto& reception = *static_cast<Reception*>(target);
    reception.body.append(data, size * count);
    if (reception.running)
        reception.running->add(std::string_view(data, size * count));
    // Any other count than the one received would make libcurl abort the transfer.
    return size * count;
}

// libcurl hands over one complete header line per call, status lines included, without a
// terminating zero.
std::size_t readHeader(char* data, std::size_t size, std::size_t count, void* target) {
    auto& reception = *static_cast<Reception*>(target);
    const std::string_view line(data, size * count);
    // Starting over matters for the proof: the body of a 401 would otherwise be hashed ahead of
    // the 200's body, and the result would not match.
    if (line.substr(0, 5) == "HTTP/") {
        reception.proof.clear();
        reception.body.clear();
        reception.running.emplace(reception.key, reception.challenge);
    }
    const std::string_view name = BrokerProof::PROOF_HEADER;
    // The length is checked first so that the index of the colon is in range. Header names are
    // compared without regard to case, as HTTP requires.
    if (line.size() > name.size() + 1 && line[name.size()] == ':' &&
        std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
        })) {
        // What follows the colon, such as " ab12\r\n", is cut down to "ab12"; matches compares
        // lengths too, so a line end left on would make it fail.
        std::string_view value = line.substr(name.size() + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() &&
               (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.remove_suffix(1);
        reception.proof.assign(value);
    }
    return size * count;
}

} // namespace

BrokerClient::BrokerClient(const std::string& key, std::uint16_t port)
    : curl_(nullptr), key_(key),
      url_("http://" + std::string(BROKER_HOST) + ":" + std::to_string(port) + "/RPC2") {
    // The set-up counts for the whole process and has to be done before the first handle is made.
    initialiseOnce();
    curl_ = curl_easy_init();
    if (!curl_)
        throw BrokerUnreachable("Cannot make an HTTP client for the disk broker");
    CURL* curl = handle(curl_);
    // Options set here stay on the handle for all calls; post sets only those that change. libcurl
    // copies these strings.
    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, "");    // loopback: never through an http_proxy
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L); // time limits without SIGALRM
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_DIGEST)); // never Basic
    curl_easy_setopt(curl, CURLOPT_USERNAME, BROKER_USER);
    curl_easy_setopt(curl, CURLOPT_PASSWORD, key_.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, readBody);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, readHeader);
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

// The challenge is new for each call, so an answer proven for an earlier call does not match.
// Throws BrokerUnreachable when the transfer fails and BrokerNotProven when the answer lacks a
// valid proof.
const std::string& BrokerClient::post(const std::string& method, const std::string& callDocument,
                                      Limit limit) {
    CURL* curl = handle(curl_);
    challenge_ = BrokerProof::newChallenge();
    curl_slist_free_all(static_cast<curl_slist*>(headers_));
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml");
    headers = curl_slist_append(headers, "Expect:"); // the body goes with the head at once
    headers = curl_slist_append(
        headers, (std::string(BrokerProof::CHALLENGE_HEADER) + ": " + challenge_).c_str());
    // libcurl does not copy the list, so the client keeps it until the next post or the destructor
    // frees it.
    headers_ = headers;
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // The document is not copied either: it has to live until curl_easy_perform returns.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, callDocument.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(callDocument.size()));
    // The limit covers the whole transfer, with connecting and the Digest exchange.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
    answer_.clear();
    proof_.clear();
    Reception reception{key_, challenge_, answer_, proof_, std::nullopt};
    // The handle keeps this pointer to a local object after post returns; the next post replaces
    // it before libcurl uses it again.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reception);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reception);
    const CURLcode result = curl_easy_perform(curl);
    // Only transport errors end here. An HTTP error status still counts as CURLE_OK and is caught
    // by the status check below.
    if (result != CURLE_OK)
        throw BrokerUnreachable("The disk broker did not answer " + method + ": " +
                                curl_easy_strerror(result));
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200 || !reception.running || !reception.running->matches(proof_))
        throw BrokerNotProven("What answers on the disk broker's port (HTTP status " +
                              std::to_string(status) + " to " + method +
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
