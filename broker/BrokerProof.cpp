// SPDX-License-Identifier: GPL-3.0-or-later
#include "broker/BrokerProof.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace BrokerProof {
namespace {

// Computes and checks an HMAC-SHA256, written in hex, over a challenge followed by a body. Running
// holds one computation: its constructor takes key and challenge, add takes the body in pieces of
// any size, and hex or matches ends it, so only one of these is called, once, after the last
// piece. proof and verify take the same steps with a body that is already whole.
std::string hex(const unsigned char* data, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text(size * 2, '0');
    for (std::size_t i = 0; i < size; ++i) {
        text[2 * i] = digits[data[i] >> 4];
        text[2 * i + 1] = digits[data[i] & 15];
    }
    return text;
}

} // namespace

std::string newChallenge() {
    unsigned char random[32];
    // Anything but 1 means the buffer was not filled with random bytes, so no challenge is made
    // from it.
    if (RAND_bytes(random, sizeof random) != 1)
        throw std::runtime_error("The system gave no random bytes for a challenge");
    return hex(random, sizeof random);
}

// 64 digits are the 32 bytes of newChallenge; capitals are refused because hex writes only small
// letters.
bool isChallenge(std::string_view text) {
    if (text.size() != 64)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

Running::Running(const std::string& key, std::string_view challenge) : state_(nullptr) {
    // The key is set up once per thread and copied for each proof: fetching the algorithm and
    // preparing the key cost more than the HMAC of a small answer.
    struct Keyed {
        std::string key;
        EVP_MAC_CTX* state = nullptr;
        ~Keyed() { EVP_MAC_CTX_free(state); }
    };
    thread_local Keyed keyed;
    // The prepared state is reused while the key stays the same; another key rebuilds it.
    if (!keyed.state || keyed.key != key) {
        static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        EVP_MAC_CTX_free(keyed.state);
        keyed.state = mac ? EVP_MAC_CTX_new(mac) : nullptr;
        char digestName[] = "SHA256";
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digestName, 0),
                                     OSSL_PARAM_construct_end()};
        if (keyed.state &&
            EVP_MAC_init(keyed.state, reinterpret_cast<const unsigned char*>(key.data()),
                         key.size(), params) != 1) {
            // A state whose set-up failed is dropped, so this proof throws below and the next one
            // tries again.
            EVP_MAC_CTX_free(keyed.state);
            keyed.state = nullptr;
        }
        keyed.key = key;
    }
    // Works on a copy, which leaves the prepared state unused for the next proof; the destructor
    // frees the copy.
    state_ = keyed.state ? EVP_MAC_CTX_dup(keyed.state) : nullptr;
    if (!state_)
        throw std::runtime_error("Cannot compute an HMAC-SHA256");
    add(challenge);
}

Running::~Running() {
    EVP_MAC_CTX_free(static_cast<EVP_MAC_CTX*>(state_));
}

void Running::add(std::string_view piece) {
    if (EVP_MAC_update(static_cast<EVP_MAC_CTX*>(state_),
                       reinterpret_cast<const unsigned char*>(piece.data()), piece.size()) != 1)
        throw std::runtime_error("Cannot compute an HMAC-SHA256");
}

std::string Running::hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    std::size_t length = 0;
    if (EVP_MAC_final(static_cast<EVP_MAC_CTX*>(state_), digest, &length, sizeof digest) != 1)
        throw std::runtime_error("Cannot compute an HMAC-SHA256");
    return BrokerProof::hex(digest, length);
}

bool Running::matches(std::string_view proofText) {
    const std::string expected = hex();
    // CRYPTO_memcmp needs equal lengths, so these are compared first, and an empty proof fails
    // here. Its running time does not tell where the texts differ.
    return proofText.size() == expected.size() &&
           CRYPTO_memcmp(proofText.data(), expected.data(), expected.size()) == 0;
}

std::string proof(const std::string& key, std::string_view challenge, std::string_view body) {
    Running running(key, challenge);
    running.add(body);
    return running.hex();
}

bool verify(const std::string& key, std::string_view challenge, std::string_view body,
            std::string_view proofText) {
    Running running(key, challenge);
    running.add(body);
    return running.matches(proofText);
}

} // namespace BrokerProof
