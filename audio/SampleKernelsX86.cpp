// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/SampleKernelsX86.h"

#ifdef SAMPLE_KERNELS_X86

#include <immintrin.h>

// GCC and Clang compile the intrinsics of an instruction set only in functions marked for it;
// other compilers take them anywhere.
#if defined(__GNUC__)
#define KERNEL_TARGET(isa) __attribute__((target(isa)))
#else
#define KERNEL_TARGET(isa)
#endif

namespace SampleKernels::x86 {

namespace {

// SSE2 is part of x86-64: these need no target.
__m128i load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

void store(std::uint8_t* q, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q), v);
}

Range merge(Range a, Range b) {
    return {a.minimum < b.minimum ? a.minimum : b.minimum,
            a.maximum > b.maximum ? a.maximum : b.maximum};
}

KERNEL_TARGET("sse4.1") Range reduce32(__m128i lo, __m128i hi) {
    lo = _mm_min_epi32(lo, _mm_shuffle_epi32(lo, _MM_SHUFFLE(1, 0, 3, 2)));
    lo = _mm_min_epi32(lo, _mm_shuffle_epi32(lo, _MM_SHUFFLE(2, 3, 0, 1)));
    hi = _mm_max_epi32(hi, _mm_shuffle_epi32(hi, _MM_SHUFFLE(1, 0, 3, 2)));
    hi = _mm_max_epi32(hi, _mm_shuffle_epi32(hi, _MM_SHUFFLE(2, 3, 0, 1)));
    return {_mm_cvtsi128_si32(lo), _mm_cvtsi128_si32(hi)};
}

} // namespace

bool hasSsse3() {
#if defined(__GNUC__)
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
#else
    return false; // no query here: the scalar code runs
#endif
}

bool hasSse41() {
#if defined(__GNUC__)
    static const bool has = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
    return has;
#else
    return false;
#endif
}

bool hasAvx2() {
#if defined(__GNUC__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

// The scaled words go through double precision as in the scalar reference: an int32 is exact
// in a double, the product is rounded once as there, and the conversion truncates toward zero
// as a C++ cast does. The scale is at most 1, so no product leaves the int32 range.
KERNEL_TARGET("ssse3")
void packScaledBigEndian24(const std::uint8_t* p, std::size_t words, double scale,
                           std::uint8_t* q) {
    const __m128i swap = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m128d factor = _mm_set1_pd(scale);
    std::size_t i = 0;
    // Four words give 12 bytes, stored 16 at a time: the next store overwrites the 4 spare
    // bytes, so the loop stops while the output has room for them.
    for (; i + 6 <= words; i += 4, p += 16, q += 12) {
        const __m128i w = _mm_shuffle_epi8(load(p), swap);
        const __m128i lo = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(w), factor));
        const __m128i hi =
            _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(w, w)), factor));
        store(q, _mm_shuffle_epi8(_mm_unpacklo_epi64(lo, hi), pack));
    }
    scalar::packScaledBigEndian24(p, words - i, scale, q);
}

KERNEL_TARGET("avx2")
void packScaledBigEndian24Avx2(const std::uint8_t* p, std::size_t words, double scale,
                               std::uint8_t* q) {
    const __m256i swap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3,
                                          2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256d factor = _mm256_set1_pd(scale);
    std::size_t i = 0;
    // Sixteen words a round, 48 bytes out in four 16-byte stores of 12: the loop stops while
    // the output has room for the last store's 4 spare bytes.
    for (; i + 18 <= words; i += 16, p += 64, q += 48) {
        for (int half = 0; half < 2; ++half) {
            const __m256i w = _mm256_shuffle_epi8(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * half)), swap);
            const __m128i a = _mm256_cvttpd_epi32(
                _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(w)), factor));
            const __m128i b = _mm256_cvttpd_epi32(
                _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(w, 1)), factor));
            store(q + 24 * half, _mm_shuffle_epi8(a, pack));
            store(q + 24 * half + 12, _mm_shuffle_epi8(b, pack));
        }
    }
    scalar::packScaledBigEndian24(p, words - i, scale, q);
}

KERNEL_TARGET("ssse3")
void packBigEndian24(const std::uint8_t* p, std::size_t words, std::uint8_t* q) {
    // Four words give 12 bytes, stored 16 at a time: the next store overwrites the 4 spare
    // bytes, so the loop stops while the output has room for them.
    const __m128i pack = _mm_setr_epi8(3, 2, 1, 7, 6, 5, 11, 10, 9, 15, 14, 13, -1, -1, -1, -1);
    std::size_t i = 0;
    for (; i + 18 <= words; i += 16, p += 64, q += 48) {
        const __m128i a = _mm_shuffle_epi8(load(p), pack);
        const __m128i b = _mm_shuffle_epi8(load(p + 16), pack);
        const __m128i c = _mm_shuffle_epi8(load(p + 32), pack);
        const __m128i d = _mm_shuffle_epi8(load(p + 48), pack);
        store(q, a);
        store(q + 12, b);
        store(q + 24, c);
        store(q + 36, d);
    }
    scalar::packBigEndian24(p, words - i, q);
}

Range range16(const std::uint8_t* p, std::size_t samples) {
    // Times 256 keeps the order: the 16-bit extremes are scaled once, at the end.
    __m128i lo = _mm_setzero_si128(), hi = lo;
    std::size_t i = 0;
    for (; i + 32 <= samples; i += 32, p += 64) {
        const __m128i a = load(p), b = load(p + 16), c = load(p + 32), d = load(p + 48);
        lo = _mm_min_epi16(lo, _mm_min_epi16(_mm_min_epi16(a, b), _mm_min_epi16(c, d)));
        hi = _mm_max_epi16(hi, _mm_max_epi16(_mm_max_epi16(a, b), _mm_max_epi16(c, d)));
    }
    lo = _mm_min_epi16(lo, _mm_srli_si128(lo, 8));
    lo = _mm_min_epi16(lo, _mm_srli_si128(lo, 4));
    lo = _mm_min_epi16(lo, _mm_srli_si128(lo, 2));
    hi = _mm_max_epi16(hi, _mm_srli_si128(hi, 8));
    hi = _mm_max_epi16(hi, _mm_srli_si128(hi, 4));
    hi = _mm_max_epi16(hi, _mm_srli_si128(hi, 2));
    const Range vector{static_cast<std::int16_t>(_mm_extract_epi16(lo, 0)) * 256,
                       static_cast<std::int16_t>(_mm_extract_epi16(hi, 0)) * 256};
    return merge(vector, scalar::range(p, samples - i, 2));
}

KERNEL_TARGET("ssse3,sse4.1")
Range range24(const std::uint8_t* p, std::size_t samples) {
    // Each sample in the top 24 bits of a lane: its word times 256, in the same order, so the
    // shift back to the word waits until the end. Loads of 16 bytes for 12 stop while the
    // input has the 4 bytes beyond.
    const __m128i spread = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    __m128i lo0 = _mm_setzero_si128(), hi0 = lo0, lo1 = lo0, hi1 = lo0;
    std::size_t i = 0;
    for (; i + 18 <= samples; i += 16, p += 48) {
        const __m128i a = _mm_shuffle_epi8(load(p), spread);
        const __m128i b = _mm_shuffle_epi8(load(p + 12), spread);
        const __m128i c = _mm_shuffle_epi8(load(p + 24), spread);
        const __m128i d = _mm_shuffle_epi8(load(p + 36), spread);
        lo0 = _mm_min_epi32(lo0, _mm_min_epi32(a, b));
        hi0 = _mm_max_epi32(hi0, _mm_max_epi32(a, b));
        lo1 = _mm_min_epi32(lo1, _mm_min_epi32(c, d));
        hi1 = _mm_max_epi32(hi1, _mm_max_epi32(c, d));
    }
    Range vector = reduce32(_mm_min_epi32(lo0, lo1), _mm_max_epi32(hi0, hi1));
    vector.minimum >>= 8;
    vector.maximum >>= 8;
    return merge(vector, scalar::range(p, samples - i, 3));
}

KERNEL_TARGET("sse4.1")
Range range32(const std::uint8_t* p, std::size_t samples) {
    __m128i lo = _mm_setzero_si128(), hi = lo;
    std::size_t i = 0;
    for (; i + 16 <= samples; i += 16, p += 64) {
        const __m128i a = load(p), b = load(p + 16), c = load(p + 32), d = load(p + 48);
        lo = _mm_min_epi32(lo, _mm_min_epi32(_mm_min_epi32(a, b), _mm_min_epi32(c, d)));
        hi = _mm_max_epi32(hi, _mm_max_epi32(_mm_max_epi32(a, b), _mm_max_epi32(c, d)));
    }
    return merge(reduce32(lo, hi), scalar::range(p, samples - i, 4));
}

KERNEL_TARGET("ssse3,sse4.1")
void widen16(const std::uint8_t* p, std::size_t samples, std::uint8_t* q) {
    // Sign-extended to 32 bits (b0 b1 s s), then out as s b1 b0 0: the word times 256.
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1);
    std::size_t i = 0;
    for (; i + 8 <= samples; i += 8, p += 16, q += 32) {
        const __m128i x = load(p);
        store(q, _mm_shuffle_epi8(_mm_cvtepi16_epi32(x), order));
        store(q + 16, _mm_shuffle_epi8(_mm_cvtepi16_epi32(_mm_srli_si128(x, 8)), order));
    }
    scalar::widenToBigEndian(p, samples - i, 2, q);
}

KERNEL_TARGET("ssse3")
void widen24(const std::uint8_t* p, std::size_t samples, std::uint8_t* q) {
    // The sample to the top 24 bits, an arithmetic shift to sign-extend it, then big-endian.
    // Loads of 16 bytes for 12 stop while the input has the 4 bytes beyond.
    const __m128i spread = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    const __m128i swap = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    std::size_t i = 0;
    for (; i + 18 <= samples; i += 16, p += 48, q += 64) {
        for (int k = 0; k < 4; ++k) {
            const __m128i words = _mm_srai_epi32(_mm_shuffle_epi8(load(p + 12 * k), spread), 8);
            store(q + 16 * k, _mm_shuffle_epi8(words, swap));
        }
    }
    scalar::widenToBigEndian(p, samples - i, 3, q);
}

KERNEL_TARGET("ssse3")
void widen32(const std::uint8_t* p, std::size_t samples, std::uint8_t* q) {
    const __m128i swap = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    std::size_t i = 0;
    for (; i + 8 <= samples; i += 8, p += 32, q += 32) {
        store(q, _mm_shuffle_epi8(load(p), swap));
        store(q + 16, _mm_shuffle_epi8(load(p + 16), swap));
    }
    scalar::widenToBigEndian(p, samples - i, 4, q);
}

} // namespace SampleKernels::x86

#endif
