// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The x86-64 versions of the sample kernels, for the dispatch in SampleKernels.cpp. Each needs
// the instruction sets named beside it; callers check for them with the has* functions.

#if defined(__x86_64__) || defined(_M_X64)
#define SAMPLE_KERNELS_X86 1

#include "audio/SampleKernels.h"

namespace SampleKernels::x86 {

bool hasSsse3();
bool hasSse41(); // SSE4.1 and SSSE3
bool hasAvx2();  // AVX2 (and with it SSSE3)

void packBigEndian24(const std::uint8_t* in, std::size_t words, std::uint8_t* out); // SSSE3
void packScaledBigEndian24(const std::uint8_t* in, std::size_t words, double scale,
                           std::uint8_t* out); // SSSE3
void packScaledBigEndian24Avx2(const std::uint8_t* in, std::size_t words, double scale,
                               std::uint8_t* out); // AVX2

Range range16(const std::uint8_t* in, std::size_t samples); // SSE2
Range range24(const std::uint8_t* in, std::size_t samples); // SSSE3, SSE4.1
Range range32(const std::uint8_t* in, std::size_t samples); // SSE4.1

void widen16(const std::uint8_t* in, std::size_t samples, std::uint8_t* out); // SSE4.1
void widen24(const std::uint8_t* in, std::size_t samples, std::uint8_t* out); // SSSE3
void widen32(const std::uint8_t* in, std::size_t samples, std::uint8_t* out); // SSSE3

} // namespace SampleKernels::x86

#endif
