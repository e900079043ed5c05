// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/Bytes.h"

#include <string>

// SHA-256 of a stream of bytes, given in pieces; the digest as 64 lower-case hex digits.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(ByteView data);
    std::string hexDigest(); // ends the stream
    // Goes on from where `other` is (which goes on unchanged), forgetting its own stream.
    void continueFrom(const Sha256& other);

    static std::string of(ByteView data);

  private:
    struct evp_md_ctx_st* context_;
};
