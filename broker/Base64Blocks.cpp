// SPDX-License-Identifier: GPL-3.0-or-later
#include "broker/Base64Blocks.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define BASE64_BLOCKS_AVX2 1
#include <immintrin.h>
#endif

namespace Base64Blocks {

#if BASE64_BLOCKS_AVX2
namespace {

bool haveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

// 24 bytes, 12 in each 128-bit lane, to 32 characters. Each lane's 3-byte groups are spread
// over 32-bit words (bytes b, a, c, b), from which multiplications move the four 6-bit values
// into the low bits of the word's four bytes; a table then adds to each value the distance to
// its character.
__attribute__((target("avx2"))) std::size_t encodeAvx2(const std::uint8_t* data, std::size_t size,
                                                       char* text) {
    const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, //
                                            1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m256i offsets =
        _mm256_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0, //
                         65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0);
    std::size_t done = 0;
    // Each step reads 28 bytes (two 16-byte loads, 12 apart) and encodes 24.
    for (; done + 28 <= size; done += 24, text += 32) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + done));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + done + 12));
        const __m256i in = _mm256_shuffle_epi8(
            _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), spread);
        const __m256i first = _mm256_mulhi_epu16(
            _mm256_and_si256(in, _mm256_set1_epi32(0x0fc0fc00)), _mm256_set1_epi32(0x04000040));
        const __m256i second = _mm256_mullo_epi16(
            _mm256_and_si256(in, _mm256_set1_epi32(0x003f03f0)), _mm256_set1_epi32(0x01000010));
        const __m256i values = _mm256_or_si256(first, second);
        // 0-25 take table entry 0, 26-51 entry 1, 52-61 entries 2-11, 62 and 63 entries 12, 13.
        __m256i index = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
        index = _mm256_sub_epi8(index, _mm256_cmpgt_epi8(values, _mm256_set1_epi8(25)));
        const __m256i characters = _mm256_add_epi8(values, _mm256_shuffle_epi8(offsets, index));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(text), characters);
    }
    return done;
}

// 32 characters to 24 bytes. Two tables, looked up by each character's low and high 4 bits,
// share a set bit only for characters outside the alphabet; a third, by the high 4 bits
// ('/' apart from '+'), gives the distance from character to value. Multiplications then pack
// the four 6-bit values of each 32-bit word into 3 bytes.
__attribute__((target("avx2"))) std::size_t decodeAvx2(const char* text, std::size_t size,
                                                       std::uint8_t* data) {
    const __m256i byLow = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                           0x11, 0x13, 0x1a, 0x1b, 0x1b, 0x1b, 0x1a, //
                                           0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                           0x11, 0x13, 0x1a, 0x1b, 0x1b, 0x1b, 0x1a);
    const __m256i byHigh = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10,
                                            0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, //
                                            0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10,
                                            0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i distances =
        _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, //
                         0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    const __m256i slash = _mm256_set1_epi8('/');
    const __m256i gather =
        _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, //
                         2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    std::size_t done = 0;
    for (; done + 32 <= size; done += 32, data += 24) {
        const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + done));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(in, 4), nibble);
        const __m256i low = _mm256_and_si256(in, nibble);
        if (!_mm256_testz_si256(_mm256_shuffle_epi8(byLow, low), _mm256_shuffle_epi8(byHigh, high)))
            break;
        const __m256i isSlash = _mm256_cmpeq_epi8(in, slash);
        const __m256i values =
            _mm256_add_epi8(in, _mm256_shuffle_epi8(distances, _mm256_add_epi8(isSlash, high)));
        const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
        const __m256i words = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
        const __m256i packed =
            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, gather), lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(data), packed);
    }
    return done;
}

} // namespace

std::size_t encode(const std::uint8_t* data, std::size_t size, char* text) {
    return haveAvx2() ? encodeAvx2(data, size, text) : 0;
}

std::size_t decode(const char* text, std::size_t size, std::uint8_t* data) {
    return haveAvx2() ? decodeAvx2(text, size, data) : 0;
}

#else

std::size_t encode(const std::uint8_t*, std::size_t, char*) {
    return 0;
}

std::size_t decode(const char*, std::size_t, std::uint8_t*) {
    return 0;
}

#endif

} // namespace Base64Blocks
