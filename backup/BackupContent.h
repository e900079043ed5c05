// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/Bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class LooperDisk;

// One entry of the slot table: a slot's size in MB and its first partition sector.
struct SlotEntry {
    std::uint64_t sizeInMB = 0;
    std::uint64_t firstSector = 0;
    bool operator==(const SlotEntry&) const = default;
};

// What a backup must find again on a card it is restored onto.
struct CardGeometry {
    std::uint64_t cardBytes = 0;
    std::vector<SlotEntry> slotEntries; // as the slot table lists them
};

// One line naming how the slot tables of two cards differ, or nothing when they agree.
std::optional<std::string> slotTableDifference(const std::vector<SlotEntry>& backup,
                                               const std::vector<SlotEntry>& card);

// One stored piece of the card: a block of the looper partition or the meaningful part of an
// audio layer, in partition sectors. Layers are numbered 1 to 3 within their loop.
struct Member {
    enum class Kind { SuperBlock, SlotTable, SlotHeader, Layer };
    Kind kind = Kind::SuperBlock;
    int preset = -1;
    int loop = 0;
    int layer = 0;
    bool base = false;
    std::uint64_t firstSector = 0;
    std::uint64_t sectors = 0;
    std::string sha256;

    std::string name() const;  // its path in the backup file
    std::string label() const; // how messages name it
    bool samePlace(const Member& other) const;

    // A one-sector block of the looper partition.
    static Member block(Kind kind, int preset, std::uint64_t sector);
    // The kind as a manifest names it, and back (an unknown name throws BackupError).
    static const char* kindName(Kind kind);
    static Kind kindNamed(const std::string& name);
};

// The blocks that describe a card: superblock, slot table and the header of every listed slot.
struct CardBlocks {
    Bytes superBlock;
    Bytes slotTable;
    std::vector<Bytes> headers;
};

// Everything a backup holds, in the order it is written and restored: superblock, slot table,
// then for each slot its header and the recorded layers of its loops.
struct BackupPlan {
    CardGeometry geometry;
    std::vector<Member> members;
    std::vector<std::string> warnings; // audio that could not be placed and is left out
};

// The slot table's listed entries; ChecksumException when the table is damaged.
std::vector<SlotEntry> slotEntriesOf(ByteView slotTable);
CardBlocks readCardBlocks(LooperDisk& card);
// What to store of a card with these blocks. A loop's audio is stored when its slot header
// marks audio recorded and names a base layer: the base layer up to the loop's Length, and the
// other two layers as well when the header gives the overdub or base backup a peak.
BackupPlan planBackup(const CardBlocks& blocks, std::uint64_t cardBytes);
