// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// How the editor and the broker prove the key to each other, request by request, without ever
// sending it (docs/broker-protocol.md describes it for writers of other peers).
//
// A client first opens a session: an empty POST that carries a fresh random client nonce and
// its MAC under the key. The broker answers with a session id of its own choosing; both sides
// then derive the session key from the key, the nonce and the id. Every later request carries
// the session id, a counter that rises with every request, and the MAC under the session key of
// the session id, the counter, the HTTP method, the path and the SHA-256 of the body. The
// broker keeps the last counter of each session and refuses any that is not above it. Every
// answer to an authenticated request carries the proof: the MAC under the session key of the
// request's MAC, the HTTP status and the answer's body.
//
// MACs are HMAC-SHA256 in lower-case hexadecimal; the key is the 64 characters of the key file
// taken as bytes; the session key is the 32 raw bytes of its HMAC.
namespace BrokerAuth {

inline constexpr const char* OPEN_HEADER = "X-Sectorgate-Open";       // the client nonce
inline constexpr const char* SESSION_HEADER = "X-Sectorgate-Session"; // the session id
inline constexpr const char* COUNTER_HEADER = "X-Sectorgate-Counter"; // decimal, from 1
inline constexpr const char* MAC_HEADER = "X-Sectorgate-Mac";         // the request's MAC
inline constexpr const char* PROOF_HEADER = "X-Sectorgate-Proof";     // the answer's proof
// On a 401: "session" when the session is unknown to the broker (it restarted, or never had
// it): the client opens a new one and sends its request once more.
inline constexpr const char* REFUSAL_HEADER = "X-Sectorgate-Refusal";
inline constexpr const char* UNKNOWN_SESSION = "session";

// `bytes` random bytes from the system's secure source, in hexadecimal.
std::string randomHex(std::size_t bytes);
// Exactly `digits` lower-case hexadecimal digits.
bool isHex(std::string_view text, std::size_t digits);
// A counter as sent: 1 to 20 decimal digits without a leading zero, below 2^64; 0 otherwise.
std::uint64_t parseCounter(std::string_view text);
// Compared in constant time.
bool sameMac(std::string_view a, std::string_view b);

// SHA-256 made piece by piece, while a body is made or arrives.
class BodyHash {
  public:
    BodyHash();
    ~BodyHash();
    BodyHash(const BodyHash&) = delete;
    BodyHash& operator=(const BodyHash&) = delete;
    void add(std::string_view piece);
    // The hash of every piece added, in hexadecimal; once.
    std::string hex();

  private:
    void* state_;
};
std::string bodyHash(std::string_view body);

// HMAC-SHA256 under `key` made piece by piece.
class Mac {
  public:
    explicit Mac(std::string_view key);
    ~Mac();
    Mac(const Mac&) = delete;
    Mac& operator=(const Mac&) = delete;
    void add(std::string_view piece);
    std::string raw(); // the 32 bytes; once
    std::string hex(); // in hexadecimal; once

  private:
    void* state_;
};

// HMAC(key, "open\n" nonce "\n" method "\n" path "\n" body-hash)
std::string openMac(std::string_view key, std::string_view nonce, std::string_view method,
                    std::string_view path, std::string_view bodyHashHex);
// The raw bytes of HMAC(key, "session\n" nonce "\n" session-id)
std::string sessionKey(std::string_view key, std::string_view nonce, std::string_view session);
// HMAC(session key, "request\n" session-id "\n" counter "\n" method "\n" path "\n" body-hash)
std::string requestMac(std::string_view sessionKey, std::string_view session, std::uint64_t counter,
                       std::string_view method, std::string_view path,
                       std::string_view bodyHashHex);

// The proof of an answer: HMAC(session key, "answer\n" request-MAC "\n" status "\n" body), the
// body added as it is made or arrives.
class AnswerProof {
  public:
    AnswerProof(std::string_view sessionKey, std::string_view requestMac, int status);
    void add(std::string_view piece) { mac_.add(piece); }
    std::string hex() { return mac_.hex(); }

  private:
    Mac mac_;
};
std::string answerProof(std::string_view sessionKey, std::string_view requestMac, int status,
                        std::string_view body);

} // namespace BrokerAuth
