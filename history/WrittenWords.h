// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/Bytes.h"
#include "backup/Sha256.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

class LooperDisk;
struct Member;

// The words a load wrote into a loop's base layer, from its first byte on, hashed as they were
// handed to the card: the step's record then takes the layer's state after the load from them,
// rather than from a second reading of the whole layer. A few sectors, spread over the layer
// from a random start, are kept as written and read back from the card (which no longer holds
// them in the system's cache once flushed) as the check that the words reached it.
class WrittenWords {
  public:
    WrittenWords(int preset, int loop);

    int preset() const { return preset_; }
    int loop() const { return loop_; }

    // Bytes written from byte `offset` of the layer on; a gap or a rewrite ends the record
    // (the layer is then read back whole).
    void add(std::uint64_t offset, ByteView bytes);

    // The SHA-256 of the layer's first `m.sectors` sectors as the card holds them: the words
    // written, and what lies past them read from the card. Nothing when the written words do
    // not tell (the record ended, or it reaches past the layer's end by more than it kept) or a
    // sector read back differs from what was written: the caller then hashes the card.
    std::optional<std::string> sha256(LooperDisk& card, const Member& m) const;

  private:
    int preset_;
    int loop_;
    bool broken_ = false;
    std::uint64_t total_ = 0;  // bytes added
    std::uint64_t hashed_ = 0; // bytes of them in hash_; the rest are in tail_
    Sha256 hash_;
    std::deque<Bytes> tail_;
    std::uint64_t tailBytes_ = 0;
    std::uint64_t sampleFrom_; // the first sector kept, then every SAMPLE_STRIDE sectors
    std::map<std::uint64_t, Bytes> samples_;
};
