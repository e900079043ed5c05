// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// How the broker proves to its caller that it knows the key, since Digest authentication only
// proves the caller to the broker: the caller sends a fresh random challenge in a request
// header, and the broker answers with the HMAC-SHA256 under the key of that challenge followed
// by the answer's body, in a response header. A program squatting the port cannot make it.
namespace BrokerProof {

inline constexpr const char* CHALLENGE_HEADER = "X-Sectorgate-Challenge";
inline constexpr const char* PROOF_HEADER = "X-Sectorgate-Proof";

// 32 random bytes as 64 lower-case hexadecimal digits.
std::string newChallenge();
// A challenge the broker answers: 64 lower-case hexadecimal digits.
bool isChallenge(std::string_view text);
// The proof, in lower-case hexadecimal.
std::string proof(const std::string& key, std::string_view challenge, std::string_view body);
// Compared in constant time.
bool verify(const std::string& key, std::string_view challenge, std::string_view body,
            std::string_view proofText);

// The proof made piece by piece, while the body is made or arrives, so that hashing a
// multi-MB answer overlaps its transfer and reads it while it is still in the cache.
class Running {
  public:
    Running(const std::string& key, std::string_view challenge);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    void add(std::string_view piece);
    // The proof of the challenge and every piece added; once.
    std::string hex();
    // Whether `proofText` is that proof (compared in constant time); once.
    bool matches(std::string_view proofText);

  private:
    void* state_; // the HMAC under way
};

} // namespace BrokerProof
