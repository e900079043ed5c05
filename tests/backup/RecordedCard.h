// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/DiskIO/CardImage.h"

#include <cstdint>
#include <string>
#include <vector>

// A card image as a player leaves it: a saved blank canvas and a changed superblock; preset 1
// named, loop 1 recorded in its base layer only, with a length that ends inside a sector;
// preset 2 unnamed, with multiplier 2, loop 1 recorded in all three layers (base in layer 2)
// and loop 2 in split mode with stale audio in its unrecorded layer 2; preset 3 erased (its
// lengths kept); preset 4 with loop 2 alone, overdubbed.
class RecordedCard : public CardImage {
  public:
    static constexpr std::uint64_t BYTES = 2ull << 30;
    static constexpr int PRESETS = 5;
    RecordedCard();

    // A piece the pedal reads, in partition sectors.
    struct Extent {
        std::string what;
        std::uint64_t firstSector;
        std::uint64_t sectors;
    };
    // Everything the pedal reads of a card with this content.
    std::vector<Extent> meaningful() const;
};

// Partition sectors of fresh random sample words.
Bytes randomWords(std::uint64_t sectors, unsigned seed);
