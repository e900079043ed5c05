// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/format/Bytes.h"
#include "audio/SampleKernels.h"

#include <stdexcept>
#include <string>

namespace SampleKernels::scalar {

namespace {

// Plain C++ versions of the sample loops, which set the result the vector kernels must match and
// also finish the words those leave over. Each loop walks an input and an output pointer by fixed
// strides and builds values from single bytes, so neither buffer needs alignment. The caller
// provides an output large enough for the whole count.
void storeLittleEndian(std::uint8_t* q, std::uint32_t v) {
    q[0] = static_cast<std::uint8_t>(v);
    q[1] = static_cast<std::uint8_t>(v >> 8);
    q[2] = static_cast<std::uint8_t>(v >> 16);
    q[3] = static_cast<std::uint8_t>(v >> 24);
}

// The cast to 16 bits restores the sign before the scaling: bytes FF FF give -1, then -256.
std::int32_t word16(const std::uint8_t* s) {
    return static_cast<std::int16_t>(std::uint16_t(s[0]) | (std::uint16_t(s[1]) << 8)) * 256;
}

std::int32_t word24(const std::uint8_t* s) {
    // The sample in the top 24 bits, then an arithmetic shift sign-extends it.
    return static_cast<std::int32_t>((std::uint32_t(s[2]) << 24) | (std::uint32_t(s[1]) << 16) |
                                     (std::uint32_t(s[0]) << 8)) >>
           8;
}

std::int32_t word32(const std::uint8_t* s) {
    return static_cast<std::int32_t>(std::uint32_t(s[0]) | (std::uint32_t(s[1]) << 8) |
                                     (std::uint32_t(s[2]) << 16) | (std::uint32_t(s[3]) << 24));
}

// Both extremes start at zero, so empty input gives {0, 0} and samples that are all positive leave
// the minimum at 0. Width is the stride in bytes and must match what the word reader consumes.
template <int Width, class Word> Range scan(const std::uint8_t* p, std::size_t samples, Word word) {
    std::int32_t lo = 0, hi = 0;
    for (std::size_t i = 0; i < samples; ++i, p += Width) {
        const std::int32_t w = word(p);
        lo = w < lo ? w : lo;
        hi = w > hi ? w : hi;
    }
    return {lo, hi};
}

void badWidth(int width) {
    throw std::invalid_argument("samples of " + std::to_string(width) + " bytes");
}

} // namespace

void packBigEndian24(const std::uint8_t* p, std::size_t words, std::uint8_t* q) {
    std::size_t i = 0;
    // Four words at a time into three 32-bit stores.
    for (; i + 4 <= words; i += 4, p += 16, q += 12) {
        const std::uint32_t a = loadBigEndian32(p), b = loadBigEndian32(p + 4),
                            c = loadBigEndian32(p + 8), d = loadBigEndian32(p + 12);
        // Each store fills up with the low bytes of the next word. With a = 00010203 and b =
        // 00040506 the first store writes 03 02 01 06, and the second begins with the 05 04 still
        // owed from b.
        storeLittleEndian(q, (a & 0xFFFFFF) | (b << 24));
        storeLittleEndian(q + 4, ((b >> 8) & 0xFFFF) | (c << 16));
        storeLittleEndian(q + 8, ((c >> 16) & 0xFF) | (d << 8));
    }
    // The zero to three words left over, byte by byte; the top byte p[0] is dropped.
    for (; i < words; ++i, p += 4, q += 3) {
        q[0] = p[3];
        q[1] = p[2];
        q[2] = p[1];
    }
}

void packScaledBigEndian24(const std::uint8_t* p, std::size_t words, double scale,
                           std::uint8_t* q) {
    for (std::size_t i = 0; i < words; ++i, p += 4, q += 3) {
        // Made signed before scaling: FFFFFFFF must scale as -1, not as 4294967295.
        const auto word = static_cast<std::int32_t>(loadBigEndian32(p));
        // The conversion to an integer truncates toward zero; the scale is at most 1, so the
        // product always fits.
        const auto u = static_cast<std::uint32_t>(static_cast<std::int32_t>(word * scale));
        q[0] = static_cast<std::uint8_t>(u);
        q[1] = static_cast<std::uint8_t>(u >> 8);
        q[2] = static_cast<std::uint8_t>(u >> 16);
    }
}

Range range(const std::uint8_t* in, std::size_t samples, int width) {
    switch (width) {
    case 2:
        return scan<2>(in, samples, word16);
    case 3:
        return scan<3>(in, samples, word24);
    case 4:
        return scan<4>(in, samples, word32);
    }
    // This throws, so the empty range below only satisfies the compiler.
    badWidth(width);
    return {};
}

void widenToBigEndian(const std::uint8_t* p, std::size_t samples, int width, std::uint8_t* q) {
    if (width == 3) {
        for (std::size_t i = 0; i < samples; ++i, p += 3, q += 4) {
            // The shift spreads the sign bit over the byte: a top byte of 80 gives FF, and 7F
            // gives 00.
            q[0] = static_cast<std::uint8_t>(static_cast<std::int8_t>(p[2]) >> 7);
            q[1] = p[2];
            q[2] = p[1];
            q[3] = p[0];
        }
    } else if (width == 2) {
        for (std::size_t i = 0; i < samples; ++i, p += 2, q += 4) {
            // The zero low byte is the factor of 256: sample 0102 goes out as 00 01 02 00, which
            // is 258 times 256.
            q[0] = static_cast<std::uint8_t>(static_cast<std::int8_t>(p[1]) >> 7);
            q[1] = p[1];
            q[2] = p[0];
            q[3] = 0;
        }
    } else if (width == 4) {
        for (std::size_t i = 0; i < samples; ++i, p += 4, q += 4) {
            q[0] = p[3];
            q[1] = p[2];
            q[2] = p[1];
            q[3] = p[0];
        }
    } else {
        badWidth(width);
    }
}

} // namespace SampleKernels::scalar
