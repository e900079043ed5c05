// SPDX-License-Identifier: GPL-3.0-or-later
// The sample kernels this CPU runs against their scalar references, byte for byte, on lengths
// around the vector block sizes and on the extreme sample values.
#include "audio/SampleKernels.h"

#include "DiskIO/format/Bytes.h"
#include "audio/SampleKernelsX86.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

enum class Fill { Random, Extremes };

// `count` little-endian samples of `width` bytes, one byte past an aligned start so that no
// kernel gets aligned input by luck. Extremes cycle through the smallest and largest values
// and their neighbours, so one of them lands in every lane and in the tail.
Bytes samples(int width, std::size_t count, Fill fill, std::uint32_t seed) {
    Bytes bytes(1 + count * static_cast<std::size_t>(width));
    std::mt19937 gen(seed);
    const std::int64_t lowest = -(std::int64_t{1} << (8 * width - 1));
    const std::int64_t extremes[] = {lowest, -lowest - 1, -1, 0, 1, lowest + 1, -lowest - 2};
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t value =
            fill == Fill::Random ? gen() : static_cast<std::uint64_t>(extremes[i % 7]);
        for (int b = 0; b < width; ++b)
            bytes[1 + i * width + b] = static_cast<std::uint8_t>(value >> (8 * b));
    }
    return bytes;
}

// The output with room beyond its end, so that a store past it shows as a difference.
Bytes output(std::size_t size) {
    return Bytes(size + 64, 0xA5);
}

} // namespace

TEST(SampleKernels, FastKernelsGiveTheScalarReferenceBytes) {
    namespace K = SampleKernels;
    const std::size_t lengths[] = {0, 1, 3, 4, 5, 15, 16, 17, 18, 33, 4097};
    std::uint32_t seed = 1;
    for (int width : {2, 3, 4})
        for (std::size_t n : lengths)
            for (Fill fill : {Fill::Random, Fill::Extremes}) {
                SCOPED_TRACE("width " + std::to_string(width) + ", " + std::to_string(n) +
                             " samples, " + (fill == Fill::Random ? "random" : "extremes"));
                const Bytes in = samples(width, n, fill, seed++);
                const std::uint8_t* p = in.data() + 1;

                const K::Range fast = K::range(p, n, width), slow = K::scalar::range(p, n, width);
                EXPECT_EQ(fast.minimum, slow.minimum);
                EXPECT_EQ(fast.maximum, slow.maximum);

                Bytes wide = output(4 * n), wideRef = output(4 * n);
                K::widenToBigEndian(p, n, width, wide.data());
                K::scalar::widenToBigEndian(p, n, width, wideRef.data());
                EXPECT_EQ(wide, wideRef);

                // The card's big-endian words packed for export: the 32-bit samples serve.
                if (width == 4) {
                    Bytes packed = output(3 * n), packedRef = output(3 * n);
                    K::packBigEndian24(p, n, packed.data());
                    K::scalar::packBigEndian24(p, n, packedRef.data());
                    EXPECT_EQ(packed, packedRef);
                }
            }
}

// The scaled export of a loop whose peak is above 24 bits: every version this CPU can run gives
// the scalar reference's bytes, for scales from just below 1 to the smallest a 32-bit peak
// gives, on random and extreme words.
TEST(SampleKernels, ScaledPackingGivesTheScalarReferenceBytes) {
    namespace K = SampleKernels;
    using Packer = void (*)(const std::uint8_t*, std::size_t, double, std::uint8_t*);
    std::vector<std::pair<const char*, Packer>> versions{{"dispatched", K::packScaledBigEndian24}};
#ifdef SAMPLE_KERNELS_X86
    if (K::x86::hasSsse3())
        versions.emplace_back("ssse3", K::x86::packScaledBigEndian24);
    if (K::x86::hasAvx2())
        versions.emplace_back("avx2", K::x86::packScaledBigEndian24Avx2);
#endif
    const double scales[] = {8388607.0 / 8388608,    8388607.0 / 8388609,      8388607.0 / 12345678,
                             8388607.0 / 2147483647, 8388607.0 / 2147483648.0, 0.5};
    const std::size_t lengths[] = {0, 1, 5, 6, 7, 17, 18, 19, 34, 35, 4097};
    std::uint32_t seed = 100;
    for (double scale : scales)
        for (std::size_t n : lengths)
            for (Fill fill : {Fill::Random, Fill::Extremes}) {
                const Bytes in = samples(4, n, fill, seed++);
                const std::uint8_t* p = in.data() + 1;
                Bytes reference = output(3 * n);
                K::scalar::packScaledBigEndian24(p, n, scale, reference.data());
                for (const auto& [name, pack] : versions) {
                    SCOPED_TRACE(std::string(name) + ", scale " + std::to_string(scale) + ", " +
                                 std::to_string(n) + " words, " +
                                 (fill == Fill::Random ? "random" : "extremes"));
                    Bytes packed = output(3 * n);
                    pack(p, n, scale, packed.data());
                    EXPECT_EQ(packed, reference);
                }
            }
}
