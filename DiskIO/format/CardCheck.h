// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/Bytes.h"

#include <cstdint>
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

// The fault of one slot's header block as read from the card, as checkCard judges it: its
// checksum, then its placement against its table entry (firstSector, sizeInMB) and a disk of
// diskSectors. Nothing when it is sound. Loading judges each header by this too, so that the
// editor never takes for settings what `check` calls damaged.
std::optional<std::string> slotHeaderFault(ByteView block, int slot, std::uint64_t firstSector,
                                           std::uint64_t sizeInMB, std::uint64_t diskSectors);
