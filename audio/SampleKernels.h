// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The byte loops of audio transfer, each with a scalar reference that runs everywhere. The
// functions outside `scalar` pick the fastest version this CPU supports at run time and give
// the same bytes as the reference.

#include <cstddef>
#include <cstdint>

namespace SampleKernels {

// The smallest and largest of zero and the sample words seen.
struct Range {
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
};

namespace scalar {

// `words` big-endian 32-bit words to their low 24 bits, least significant byte first:
// writes 3 x words bytes.
void packBigEndian24(const std::uint8_t* in, std::size_t words, std::uint8_t* out);

// The same for words scaled first: each word times `scale` (at most 1 in size), computed in
// double precision and truncated toward zero, as a loop whose peak is above 24 bits exports.
void packScaledBigEndian24(const std::uint8_t* in, std::size_t words, double scale,
                           std::uint8_t* out);

// `samples` little-endian samples of `width` bytes (2, 3 or 4) as sample words: 24-bit ones
// sign-extended, 16-bit ones times 256.
Range range(const std::uint8_t* in, std::size_t samples, int width);

// The same sample words as big-endian 32-bit words: writes 4 x samples bytes.
void widenToBigEndian(const std::uint8_t* in, std::size_t samples, int width, std::uint8_t* out);

} // namespace scalar

void packBigEndian24(const std::uint8_t* in, std::size_t words, std::uint8_t* out);
void packScaledBigEndian24(const std::uint8_t* in, std::size_t words, double scale,
                           std::uint8_t* out);
Range range(const std::uint8_t* in, std::size_t samples, int width);
void widenToBigEndian(const std::uint8_t* in, std::size_t samples, int width, std::uint8_t* out);

} // namespace SampleKernels
