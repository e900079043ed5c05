// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/Fingerprint.h"

#include <new>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace {

// OpenSSL reports success as 1 and failure as 0 or a negative value, so anything but 1 throws.
void require(int ok) {
    if (ok != 1)
        throw std::runtime_error("Poly1305 is not available");
}

} // namespace

Fingerprint::Key Fingerprint::randomKey() {
    Key key;
    require(RAND_bytes(key.data(), static_cast<int>(key.size())));
    return key;
}

// Tags of two reads can be compared only when both objects were given the same key.
Fingerprint::Fingerprint(const Key& key) {
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "POLY1305", nullptr);
    if (!mac)
        throw std::runtime_error("Poly1305 is not available");
    context_ = EVP_MAC_CTX_new(mac);
    EVP_MAC_free(mac); // the context keeps its own reference
    if (!context_)
        throw std::bad_alloc();
    try {
        require(EVP_MAC_init(context_, key.data(), key.size(), nullptr));
    } catch (...) {
        // The destructor does not run when the constructor throws, so the context would leak if
        // not freed here.
        EVP_MAC_CTX_free(context_);
        throw;
    }
}

Fingerprint::~Fingerprint() {
    EVP_MAC_CTX_free(context_);
}

// Successive calls extend one message: the tag depends on the bytes and their order, not on how
// they are split.
void Fingerprint::update(ByteView data) {
    require(EVP_MAC_update(context_, data.data(), data.size()));
}

// The result is 16 raw bytes, possibly with zeros among them, not hex text.
std::string Fingerprint::tag() {
    unsigned char tag[16];
    std::size_t length = 0;
    require(EVP_MAC_final(context_, tag, &length, sizeof tag));
    return std::string(reinterpret_cast<const char*>(tag), length);
}
