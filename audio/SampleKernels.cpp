// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/SampleKernels.h"

#include "audio/SampleKernelsX86.h"

namespace SampleKernels {

// Picks, on every call, the fastest kernel the CPU can run, and falls through to the scalar
// reference when none fits or the build has no x86 kernels. Callers need no knowledge of the CPU,
// since the choice changes speed and not the bytes.
void packBigEndian24(const std::uint8_t* in, std::size_t words, std::uint8_t* out) {
#ifdef SAMPLE_KERNELS_X86
    if (x86::hasSsse3())
        return x86::packBigEndian24(in, words, out);
#endif
    scalar::packBigEndian24(in, words, out);
}

void packScaledBigEndian24(const std::uint8_t* in, std::size_t words, double scale,
                           std::uint8_t* out) {
#ifdef SAMPLE_KERNELS_X86
    // The widest set is asked first, as a CPU with AVX2 would also pass the SSSE3 test.
    if (x86::hasAvx2())
        return x86::packScaledBigEndian24Avx2(in, words, scale, out);
    if (x86::hasSsse3())
        return x86::packScaledBigEndian24(in, words, scale, out);
#endif
    scalar::packScaledBigEndian24(in, words, scale, out);
}

Range range(const std::uint8_t* in, std::size_t samples, int width) {
#ifdef SAMPLE_KERNELS_X86
    // No CPU test here: this kernel needs only SSE2, which x86-64 includes.
    if (width == 2)
        return x86::range16(in, samples);
    if (width == 3 && x86::hasSse41())
        return x86::range24(in, samples);
    if (width == 4 && x86::hasSse41())
        return x86::range32(in, samples);
#endif
    // A width other than 2, 3 or 4 also lands here, and the scalar code throws for it.
    return scalar::range(in, samples, width);
}

void widenToBigEndian(const std::uint8_t* in, std::size_t samples, int width, std::uint8_t* out) {
#ifdef SAMPLE_KERNELS_X86
    if (width == 2 && x86::hasSse41())
        return x86::widen16(in, samples, out);
    if (width == 3 && x86::hasSsse3())
        return x86::widen24(in, samples, out);
    if (width == 4 && x86::hasSsse3())
        return x86::widen32(in, samples, out);
#endif
    scalar::widenToBigEndian(in, samples, width, out);
}

} // namespace SampleKernels
