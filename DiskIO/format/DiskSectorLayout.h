// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/Bytes.h"
#include "DiskIO/format/ChecksumBlock.h"
#include "DiskIO/format/NamedItems.h"
#include "DiskIO/format/TreeStruct.h"

#include <cstdint>
#include <string>
#include <vector>

// The blocks of the looper partition: each one sector whose last four bytes are a checksum
// over the first 508.
namespace DiskSectorLayout {

std::uint32_t calcChecksum(ByteView data);
// ChecksumException when the checksum of data differs from stored.
void checkChecksum(ByteView data, std::uint32_t stored, const std::string& blockName);
// InvalidSector unless the block is 512 bytes; then checks its first 508 bytes.
void checkBlockChecksum(ByteView block, std::uint32_t stored, const std::string& blockName);

// Superblock, at partition sector 0: a record "SDSuperBlock" of 16 fields. Its option words
// BootOptions and BootOptions2 are u32 fields whose bits the two bit-vector declarations name.
const ChecksumBlock& superBlockFormat();
const BitVectorType& BootOptionsType();
const BitVectorType& BootOptions2Type();
const NamedItems& SDSuperBlock();
NamedItems parseSuperBlock(ByteView block); // prints the record, then verifies the checksum
Bytes convertSuperBlockToData(const NamedItems& superBlock);

// Slot table, at partition sector 128: "SDSlotsInfoBlock" with `header` and a list `Slots` of
// "SDSlotPointer" records (`SizeInMB`, `FirstSector`), only the counting entries. The block
// itself holds 63 entry pairs (slotsInfoFormat: `header`, `Slot0` to `Slot62`, `Checksum`).
const ChecksumBlock& slotsInfoFormat();
const NamedItems& SDSlotsInfoBlock();
const NamedItems& SDSlotPointer();
NamedItems makeSlotPointer(std::int64_t sizeInMB, std::int64_t firstSector);
NamedItems parseSlotsInfoBlock(ByteView block);
// The same record without the checksum test: what a damaged table still says.
NamedItems decodeSlotsInfoBlock(ByteView block);
Bytes convertSlotsInfoToData(const NamedItems& slotsInfo);
// The slot table block with its listed entries in a new order: listed slot i becomes what
// listed slot order[i] was (order a permutation of every listed slot). Each entry's pair moves
// as it is into the place of a listed pair, so skipped pairs, the 63rd pair and the header stay
// as read and no slot number but the reordered ones changes. ChecksumException on a damaged
// table, std::invalid_argument for an order that is not a permutation of the listed slots.
Bytes reorderSlotsInfoBlock(ByteView block, const std::vector<int>& order);

// Slot header, at a slot's first sector: the tree structure T_SDSlotHeader.
const ChecksumBlock& slotHeaderFormat();
const BitVectorType& FlagsType();
const TreeStruct& T_SDSlotHeader();
NamedItems parseSlotHeaderBlock(ByteView block); // no checksum or HEAD test
Bytes convertSlotHeaderToData(const NamedItems& slotHeader);

// Fresh records for formatting.
NamedItems makeZeroedSuperBlock();
NamedItems makeZeroedSlotHeader();
NamedItems makeValidSuperBlock(std::int64_t versionNum);
NamedItems makeValidSlotsInfoBlock(std::int64_t sizeInMB, int slots);
NamedItems makeValidSlotHeader(int slotNumber, std::int64_t sizeInMB, std::int64_t firstSector);

} // namespace DiskSectorLayout
