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

} // namespace BrokerProof
