#include "broker/BrokerProof.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace BrokerProof {
namespace {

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
    if (RAND_bytes(random, sizeof random) != 1)
        throw std::runtime_error("The system gave no random bytes for a challenge");
    return hex(random, sizeof random);
}

bool isChallenge(std::string_view text) {
    if (text.size() != 64)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

std::string proof(const std::string& key, std::string_view challenge, std::string_view body) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    // One pass over challenge and body without copying the (multi-MB) body.
    // Fetched once: looking the algorithm up costs more than the HMAC of a small answer.
    static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* state = mac ? EVP_MAC_CTX_new(mac) : nullptr;
    char digestName[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digestName, 0),
                                 OSSL_PARAM_construct_end()};
    std::size_t length = 0;
    const bool made =
        state &&
        EVP_MAC_init(state, reinterpret_cast<const unsigned char*>(key.data()), key.size(),
                     params) == 1 &&
        EVP_MAC_update(state, reinterpret_cast<const unsigned char*>(challenge.data()),
                       challenge.size()) == 1 &&
        EVP_MAC_update(state, reinterpret_cast<const unsigned char*>(body.data()), body.size()) ==
            1 &&
        EVP_MAC_final(state, digest, &length, sizeof digest) == 1;
    EVP_MAC_CTX_free(state);
    if (!made)
        throw std::runtime_error("Cannot compute an HMAC-SHA256");
    return hex(digest, length);
}

bool verify(const std::string& key, std::string_view challenge, std::string_view body,
            std::string_view proofText) {
    const std::string expected = proof(key, challenge, body);
    return proofText.size() == expected.size() &&
           CRYPTO_memcmp(proofText.data(), expected.data(), expected.size()) == 0;
}

} // namespace BrokerProof
