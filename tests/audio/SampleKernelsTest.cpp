// The sample kernels this CPU runs against their scalar references, byte for byte, on lengths
// around the vector block sizes and on the extreme sample values.
#include "audio/SampleKernels.h"

#include "DiskIO/format/Bytes.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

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
