// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/format/StructLayout.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace StructLayout {

// Turns a layout code string into a list of sized items, then uses that list to decode big-endian
// bytes into values or encode values into bytes. Both directions walk the items with a running
// byte offset; padding moves the offset but uses up no value. The total size is checked once
// before decoding, and the number of values once before encoding, so the per-item steps rely on
// those checks.
std::vector<Item> parse(std::string_view codes) {
    std::vector<Item> layout;
    std::size_t i = 0;
    while (i < codes.size()) {
        std::size_t count = 1;
        const bool counted = codes[i] >= '0' && codes[i] <= '9';
        if (counted) {
            auto [end, ec] = std::from_chars(codes.data() + i, codes.data() + codes.size(), count);
            if (ec != std::errc())
                throw std::invalid_argument("Bad layout code: " + std::string(codes));
            i = end - codes.data();
        }
        // Catches a count with no letter after it, such as "12", before the switch would read past
        // the end.
        if (i == codes.size())
            throw std::invalid_argument("Bad layout code: " + std::string(codes));
        switch (codes[i++]) {
        case 'I':
            // For integers the count repeats the item, for s and x it is the item's size: "3I"
            // gives three items of 4 bytes, "8s" one item of 8 bytes. "0I" adds no item at all,
            // while "0s" still adds one that takes a value.
            layout.insert(layout.end(), count, Item{Item::U32, 4});
            break;
        case 'i':
            layout.insert(layout.end(), count, Item{Item::S32, 4});
            break;
        case 's':
            layout.push_back({Item::String, count});
            break;
        case 'x':
            layout.push_back({Item::Pad, count});
            break;
        default:
            throw std::invalid_argument("Bad layout code: " + std::string(codes));
        }
    }
    return layout;
}

std::size_t dataSize(const std::vector<Item>& layout) {
    std::size_t n = 0;
    for (const auto& item : layout)
        n += item.size;
    return n;
}

int itemCount(const std::vector<Item>& layout) {
    int n = 0;
    for (const auto& item : layout)
        n += item.kind != Item::Pad;
    return n;
}

std::uint32_t readU32(ByteView data, std::size_t offset) {
    // No length check of its own: the caller must make sure that four bytes are present at the
    // offset.
    return loadBigEndian32(data.subspan(offset, 4).data());
}

void putU32(std::uint8_t* at, std::uint32_t value) {
    storeBigEndian32(at, value);
}

Value unpackItem(const Item& item, ByteView data) {
    switch (item.kind) {
    case Item::U32:
        return readU32(data, 0);
    case Item::S32:
        // The cast to a signed 32-bit number comes before the value widens to 64 bits, so FF FF FF
        // FF decodes as -1 and not as 4294967295.
        return static_cast<std::int32_t>(readU32(data, 0));
    case Item::String:
        return asString(data.first(item.size));
    case Item::Pad:
        break;
    }
    throw std::invalid_argument("Padding holds no value");
}

std::vector<Value> unpack(const std::vector<Item>& layout, ByteView data) {
    const std::size_t need = dataSize(layout);
    if (data.size() < need)
        throw std::invalid_argument("Need " + std::to_string(need) + " bytes to decode, got " +
                                    std::to_string(data.size()));
    std::vector<Value> values;
    std::size_t at = 0;
    for (const auto& item : layout) {
        if (item.kind != Item::Pad)
            values.push_back(unpackItem(item, data.subspan(at)));
        at += item.size;
    }
    return values;
}

Bytes pack(const std::vector<Item>& layout, const std::vector<Value>& values) {
    const int expected = itemCount(layout);
    if (static_cast<int>(values.size()) != expected)
        throw std::invalid_argument("Layout takes " + std::to_string(expected) + " values, got " +
                                    std::to_string(values.size()));
    // Starting from zeros is what fills the padding and the tail of short strings; the loop never
    // writes those bytes.
    Bytes out(dataSize(layout), 0);
    std::size_t at = 0, next = 0;
    for (const auto& item : layout) {
        if (item.kind == Item::String) {
            const Value& v = values[next++];
            if (!v.isBytes())
                throw std::invalid_argument("A byte string field was given " + v.toString());
            const std::string& s = v.bytes();
            // In an "8s" field, 3 bytes are followed by five zeros, and a 10-byte string loses its
            // last two without an error.
            std::copy_n(s.begin(), std::min(s.size(), item.size), out.begin() + at);
        } else if (item.kind != Item::Pad) {
            const std::int64_t n = values[next++].toInt();
            // Tested on the 64-bit number, because the cast below would silently wrap. A negative
            // number that fits an s32 is stored as two's complement: -2 becomes FF FF FF FE.
            const bool fits = item.kind == Item::U32 ? n >= 0 && n <= 0xFFFFFFFFll
                                                     : n >= INT32_MIN && n <= INT32_MAX;
            if (!fits)
                throw std::out_of_range("The value " + std::to_string(n) + " does not fit in " +
                                        (item.kind == Item::U32 ? "a u32" : "an s32"));
            putU32(out.data() + at, static_cast<std::uint32_t>(n));
        }
        at += item.size;
    }
    return out;
}

} // namespace StructLayout
