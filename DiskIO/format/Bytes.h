// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

// Leaves new elements uninitialised unless a value is given: Bytes(n) and resize(n) are
// filled by the code that makes them (a read, a conversion), so zeroing them first would only
// cost time on the audio paths. Bytes(n, 0) and resize(n, 0) still zero.
template <class T> struct DefaultInitAllocator : std::allocator<T> {
    template <class U> struct rebind { using other = DefaultInitAllocator<U>; };
    using std::allocator<T>::allocator;
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using Bytes = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;
using ByteView = std::span<const std::uint8_t>;

constexpr std::size_t SECTOR_SIZE = 512;

// A 32-bit word stored big-endian, as the card holds every field and every audio word.
inline std::uint32_t loadBigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}
inline void storeBigEndian32(std::uint8_t* q, std::uint32_t value) {
    q[0] = static_cast<std::uint8_t>(value >> 24);
    q[1] = static_cast<std::uint8_t>(value >> 16);
    q[2] = static_cast<std::uint8_t>(value >> 8);
    q[3] = static_cast<std::uint8_t>(value);
}

inline ByteView asBytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
inline std::string asString(ByteView b) {
    return {b.begin(), b.end()};
}
