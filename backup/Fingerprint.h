// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/Bytes.h"

#include <array>
#include <string>

// Whether a piece of the card read twice came back the same: a Poly1305 tag of the bytes under
// a key drawn at random for each piece and never shown, so that no change to the bytes, made
// by accident or on purpose, keeps the tag without knowing the key. A tenth of the cost of
// hashing them again with SHA-256, which the manifest's hashes need only once.
class Fingerprint {
  public:
    using Key = std::array<unsigned char, 32>;
    static Key randomKey();

    explicit Fingerprint(const Key& key);
    ~Fingerprint();
    Fingerprint(const Fingerprint&) = delete;
    Fingerprint& operator=(const Fingerprint&) = delete;

    void update(ByteView data);
    std::string tag(); // ends the stream

  private:
    struct evp_mac_ctx_st* context_;
};
