// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/format/ChecksumBlock.h"

#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "DiskIO/format/StructLayout.h"

#include <stdexcept>

// Decodes, verifies and encodes one-sector blocks that end in a checksum word. The constructor
// refuses a layout without one, which the other methods rely on. Decoding and verifying are
// separate steps, so a damaged block can still be read, and a caller that needs an intact one must
// call verify too.
ChecksumBlock::ChecksumBlock(std::string blockName, TreeStruct layout)
    : blockName_(std::move(blockName)), layout_(std::move(layout)) {
    if (!layout_.hasChecksum())
        throw std::invalid_argument(blockName_ + " is not closed by a checksum word");
}

NamedItems ChecksumBlock::decode(ByteView block) const {
    if (block.size() != SECTOR_SIZE)
        throw InvalidSector(blockName_);
    return layout_.parseFromData(block);
}

void ChecksumBlock::verify(ByteView block) const {
    if (block.size() != SECTOR_SIZE)
        throw InvalidSector(blockName_);
    DiskSectorLayout::checkBlockChecksum(block, StructLayout::readU32(block, CHECKSUM_OFFSET),
                                         blockName_);
}

Bytes ChecksumBlock::encode(const Value& record) const {
    Bytes block = layout_.convertToData(record);
    // Runs after the conversion because it sums the converted bytes and overwrites the layout's
    // own checksum word.
    StructLayout::putU32(block.data() + CHECKSUM_OFFSET,
                         DiskSectorLayout::calcChecksum(ByteView(block).first(CHECKSUM_OFFSET)));
    return block;
}
