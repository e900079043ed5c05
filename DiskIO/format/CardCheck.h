// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

class LooperDisk;

// What a card's checksum-closed blocks and its slots' placement say, block by block: each
// fault is nothing when the piece is sound, otherwise why it is not.
struct CardCheck {
    std::optional<std::string> superBlock;
    std::optional<std::string> slotTable;
    // One verdict per slot the table lists (its header's checksum, then its placement); none
    // when the slot table is damaged, since it is what places the slots.
    std::vector<std::optional<std::string>> presets;
    bool sound() const;
};

// Reads every block of the looper partition and writes nothing: the superblock (checksum, magic,
// format version), the slot table (checksum), and for every slot its header's checksum and
// checkSlotPlacement against the table and the card's size.
CardCheck checkCard(LooperDisk& card);
