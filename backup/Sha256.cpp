// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/Sha256.h"

#include <openssl/evp.h>
#include <stdexcept>

namespace {

// OpenSSL's digest calls return 1 on success; any other result becomes an exception, so no hash is
// built on a failed step.
void require(int ok) {
    if (ok != 1)
        throw std::runtime_error("SHA-256 is not available");
}

} // namespace

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (!context_)
        throw std::bad_alloc();
    require(EVP_DigestInit_ex(context_, EVP_sha256(), nullptr));
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(context_);
}

void Sha256::update(ByteView data) {
    require(EVP_DigestUpdate(context_, data.data(), data.size()));
}

std::string Sha256::hexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Finalising uses up the context: update or hexDigest may follow only after continueFrom has
    // given it a live state again.
    require(EVP_DigestFinal_ex(context_, digest, &length));
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High four bits first, so byte 0x3a gives "3a"; SHA-256's 32 bytes make 64 digits.
        text += HEX[digest[i] >> 4];
        text += HEX[digest[i] & 15];
    }
    return text;
}

void Sha256::continueFrom(const Sha256& other) {
    // Copies the whole digest state, so a common beginning is hashed once and then continued
    // separately.
    require(EVP_MD_CTX_copy_ex(context_, other.context_));
}

std::string Sha256::of(ByteView data) {
    Sha256 hash;
    hash.update(data);
    return hash.hexDigest();
}
