/*
 * Handles one HTTP request on an Abyss session, from the checks on its head to its log line.
 * handleBrokerRequest checks path, key and method in that order and answers a refusal itself; a
 * request that passes goes to answerCall, which checks the length, reads the body and hands the
 * call to the broker's methods. Every outcome is sent through respond, and its status comes back
 * to handleBrokerRequest, which logs it once after the answer.
 */
#include "broker/RequestHandler.h"

#include "DiskIO/protocol/BrokerProtocol.h"
#include "broker/BrokerOutput.h"
#include "broker/BrokerSystem.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <xmlrpc-c/base64.hpp>

namespace {

// A write of 16384 sectors is 8 MiB, about 11 MB in base64; nothing the editor sends is larger.
constexpr std::size_t MAX_REQUEST_BODY = 16u << 20;

// The time taken depends on the expected text's length only, never on where the texts differ.
bool equalInConstantTime(const std::string& given, const std::string& expected) {
    // The length check has to be kept apart from the bytes: given "abc" and expected "ab", both
    // compared bytes match and only the sizes, 3 and 2, set the difference. In the loop a given
    // text that is too short counts as zeros past its end, so it is never read out of range.
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>((i < given.size() ? given[i] : 0) ^ expected[i]);
    return difference == 0;
}

bool startsWithBasic(const char* header) {
    static const char scheme[] = "basic ";
    // The array's size includes its closing NUL, so six characters are compared, the space among
    // them. A shorter header stops the loop at its own NUL, which matches none of them, before
    // anything past its end is read.
    for (std::size_t i = 0; i + 1 < sizeof scheme; ++i) {
        const char c = header[i];
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != scheme[i])
            return false;
    }
    return true;
}

std::string clientAddress(TSession* session) {
    void* info = nullptr;
    SessionGetChannelInfo(session, &info);
    if (!info)
        return "-";
#if defined(_WIN32)
    const sockaddr& peer = static_cast<abyss_win_chaninfo*>(info)->peerAddr;
#else
    const sockaddr& peer = static_cast<abyss_unix_chaninfo*>(info)->peerAddr;
#endif
    if (peer.sa_family != AF_INET)
        return "-";
    const auto& address = reinterpret_cast<const sockaddr_in&>(peer);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&address.sin_addr);
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
           std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
}

// Abyss 1.33 keeps only the method in its request-line field: the line is put together again.
std::string requestLine(const TRequestInfo* request) {
    // Indexed by Abyss's method number, so the order must follow its enumeration; a number past
    // m_options falls back to the question mark.
    static const char* const methods[] = {"?",    "GET",    "PUT",   "HEAD",
                                          "POST", "DELETE", "TRACE", "OPTIONS"};
    std::string line = methods[request->method <= m_options ? request->method : 0];
    line += ' ';
    line += request->uri ? request->uri : "";
    if (request->query)
        line += std::string("?") + request->query;
    return line;
}

void logRequest(TSession* session, const TRequestInfo* request, int status) {
    const struct tm now = BrokerSystem::localTimeNow();
    char when[64];
    std::strftime(when, sizeof when, "%d/%b/%Y %H:%M:%S", &now);
    BrokerOutput::log() << clientAddress(session) << " - - [" << when << "] \""
                        << requestLine(request) << "\" " << status << std::endl;
}

void respond(TSession* session, int status, const char* contentType, const std::string& body) {
    // Status, type and length must be set before ResponseWriteStart, which sends the head.
    ResponseStatus(session, static_cast<xmlrpc_uint16_t>(status));
    ResponseContentType(session, contentType);
    ResponseContentLength(session, body.size());
    ResponseWriteStart(session);
    // Handed over in pieces: Abyss copies what a send leaves over, which is quadratic in the
    // size of one piece and made a 2 MiB answer slower than the disk.
    constexpr std::size_t PIECE = 64 * 1024;
    // A body of 150000 bytes goes out as 65536, 65536 and 18928; an empty one sends no piece. A
    // failed send ends the loop, but the response is still closed below.
    for (std::size_t at = 0; at < body.size(); at += PIECE) {
        const std::size_t size = std::min(PIECE, body.size() - at);
        if (!ResponseWriteBody(session, body.data() + at, static_cast<xmlrpc_uint32_t>(size)))
            break;
    }
    ResponseWriteEnd(session);
}

// The request body of the announced length; false when the client stops sending first.
bool readBody(TSession* session, std::size_t length, std::string& body) {
    body.clear();
    body.reserve(length);
    while (body.size() < length) {
        const char* piece = nullptr;
        std::size_t got = 0;
        // Takes what is already buffered, at most the bytes still missing, so nothing beyond the
        // announced length is consumed. The refill, which may wait for the client, is asked for
        // only while the body is short.
        SessionGetReadData(session, length - body.size(), &piece, &got);
        body.append(piece, got);
        if (body.size() < length && !SessionRefillBuffer(session))
            return false;
    }
    return true;
}

// Sends the answer itself and returns the status sent, which the caller needs only for the log.
int answerCall(TSession* session, const RequestContext& context) {
    const char* lengthField = RequestHeaderValue(session, "content-length");
    char* end = nullptr;
    const unsigned long long length = lengthField ? std::strtoull(lengthField, &end, 10) : 0;
    // The missing header is tested first because end is then still null. A value such as "12x"
    // leaves end on the "x" and is refused, as are an empty value and zero; one too big for the
    // type becomes its maximum and meets the 413 below.
    if (!lengthField || *end || length == 0) {
        respond(session, 411, "text/plain", "Content-Length required\n");
        return 411;
    }
    // Tested before readBody, which reserves the whole announced length at once.
    if (length > MAX_REQUEST_BODY) {
        respond(session, 413, "text/plain", "Request too large\n");
        return 413;
    }
    std::string call;
    if (!readBody(session, static_cast<std::size_t>(length), call)) {
        respond(session, 408, "text/plain", "The request did not arrive in time\n");
        return 408;
    }
    std::string answer;
    try {
        // Faults of the methods are answers like any other (HTTP 200).
        answer = context.methods->answer(call);
    } catch (const std::exception& e) {
        // Nothing of the answer has been sent when the methods throw, so a 500 can still go out in
        // its place.
        respond(session, 500, "text/plain", std::string(e.what()) + "\n");
        return 500;
    }
    respond(session, 200, "text/xml", answer);
    return 200;
}

} // namespace

bool basicAuthorizationMatches(const char* header, const std::string& key) {
    if (!header || !startsWithBasic(header))
        return false;
    std::string credentials;
    try {
        // Decoding starts after the six characters of the scheme and its space. Text that is not
        // base64 throws and counts as a wrong key.
        const std::vector<unsigned char> decoded = xmlrpc_c::bytesFromBase64(header + 6);
        credentials.assign(decoded.begin(), decoded.end());
    } catch (const std::exception&) {
        return false;
    }
    // User and key are compared as one text and never split, so a colon within the key does no
    // harm.
    const std::string expected = std::string(BROKER_USER) + ":" + key;
    return equalInConstantTime(credentials, expected);
}

void handleBrokerRequest(void* context, TSession* session, abyss_bool* handled) {
    const auto& requestContext = *static_cast<const RequestContext*>(context);
    const TRequestInfo* request = nullptr;
    SessionGetRequestInfo(session, &request);
    *handled = true;

    int status = 0;
    const std::string path = request->uri ? request->uri : "";
    // Only these two exact paths pass; a request without a URI counts as the empty path and gets
    // 404. The key is checked before the method, so a GET without the key gets 401 rather than
    // 405.
    if (path != "/" && path != "/RPC2") {
        status = 404;
        respond(session, status, "text/plain", "No such path\n");
    } else if (!basicAuthorizationMatches(RequestHeaderValue(session, "authorization"),
                                          requestContext.key)) {
        status = 401;
        ResponseAddField(session, "WWW-Authenticate", "Basic realm=\"Sectorgate\"");
        respond(session, status, "text/plain", "Authorization required\n");
    } else if (request->method != m_post) {
        status = 405;
        ResponseAddField(session, "Allow", "POST");
        respond(session, status, "text/plain", "POST only\n");
    } else {
        status = answerCall(session, requestContext);
    }
    logRequest(session, request, status);
}
