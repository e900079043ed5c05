// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/Bytes.h"
#include "DiskIO/format/NamedItems.h"

#include <string_view>
#include <vector>

// Big-endian plain layouts written in layout codes: "I" one u32, "i" one s32, "Ns" a byte
// string of N bytes, "Nx" N zero bytes (no item). A count before I or i repeats it.
namespace StructLayout {

struct Item {
    enum Kind { U32, S32, String, Pad } kind;
    std::size_t size;
};

std::vector<Item> parse(std::string_view codes);
std::size_t dataSize(const std::vector<Item>& layout);
int itemCount(const std::vector<Item>& layout);

// The value of one item (not padding) whose bytes start data.
Value unpackItem(const Item& item, ByteView data);
// The values of the layout's items, in order: integers and byte strings.
std::vector<Value> unpack(const std::vector<Item>& layout, ByteView data);
// Encodes one flat value per item; a wrong count, an out-of-range number or a wrong kind of
// value fails before any byte is produced. Byte strings are filled with zero bytes or cut.
Bytes pack(const std::vector<Item>& layout, const std::vector<Value>& values);

std::uint32_t readU32(ByteView data, std::size_t offset);
void putU32(std::uint8_t* at, std::uint32_t value);

} // namespace StructLayout
