/*
 * Gives the disk code an owning byte buffer and a borrowed view; asBytes copies nothing, so its
 * string must outlive the view.
 */
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

constexpr std::size_t SECTOR_SIZE = 512;

inline ByteView asBytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
inline std::string asString(ByteView b) {
    return {b.begin(), b.end()};
}
