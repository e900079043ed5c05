// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/Bytes.h"
#include "DiskIO/format/NamedItems.h"
#include "DiskIO/format/TreeStruct.h"

#include <string>

// A block closed by its checksum: one sector laid out by a tree structure whose last field is
// the closing checksum word. The superblock, the slot table and every slot header are one, so
// their length, checksum position and checksum are handled here alone.
class ChecksumBlock {
  public:
    // The block name is the one that errors about the block carry ("SuperBlock").
    ChecksumBlock(std::string blockName, TreeStruct layout);

    const std::string& blockName() const { return blockName_; }
    const TreeStruct& layout() const { return layout_; }

    // The record of a one-sector block (InvalidSector for another length); the checksum is
    // not verified.
    NamedItems decode(ByteView block) const;
    // ChecksumException when the block's stored checksum is not that of its first 508 bytes.
    void verify(ByteView block) const;
    // The record encoded along the layout, its last four bytes the checksum of the first 508
    // whatever the record's checksum value holds.
    Bytes encode(const Value& record) const;

  private:
    std::string blockName_;
    TreeStruct layout_;
};
