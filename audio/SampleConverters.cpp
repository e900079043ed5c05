// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/SampleConverters.h"

#include "audio/SampleKernels.h"

#include <stdexcept>

// Converts samples between packed byte strings and signed 32-bit words, and packs card words for
// export. Imports turn 16-bit or 24-bit bytes into words on one common scale, which
// toBigEndianWords then lays out in the card's byte order. For export, exportScale turns a loop's
// peak into the factor that swapEndian applies to each chunk.
std::vector<std::int32_t> convert24bitStringTo32bitArray(std::string_view bytes) {
    if (bytes.size() % 3 != 0)
        throw std::invalid_argument("24-bit samples need a byte count that is a multiple of 3");
    std::vector<std::int32_t> words(bytes.size() / 3);
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t i = 0; i < words.size(); ++i, p += 3) {
        // The sample sits in the top 24 bits so that its sign bit becomes the word's: FF FF FF
        // gives FFFFFF00, and the shift then gives -1.
        const std::uint32_t raw =
            (std::uint32_t(p[2]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[0]) << 8);
        words[i] = static_cast<std::int32_t>(raw) >> 8; // arithmetic shift sign-extends
    }
    return words;
}

std::vector<std::int32_t> convert16bitStringTo32bitArray(std::string_view bytes) {
    if (bytes.size() % 2 != 0)
        throw std::invalid_argument("16-bit samples need a byte count that is a multiple of 2");
    std::vector<std::int32_t> words(bytes.size() / 2);
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t i = 0; i < words.size(); ++i, p += 2) {
        const auto sample =
            static_cast<std::int16_t>(std::uint16_t(p[0]) | (std::uint16_t(p[1]) << 8));
        // Full scale maps to full scale: -32768 becomes -8388608, the lowest 24-bit value.
        words[i] = static_cast<std::int32_t>(sample) * 256;
    }
    return words;
}

Bytes convert32bitArrayTo24bitString(std::span<const std::int32_t> words) {
    Bytes out(words.size() * 3);
    std::uint8_t* q = out.data();
    for (std::int32_t w : words) {
        const auto u = static_cast<std::uint32_t>(w);
        *q++ = static_cast<std::uint8_t>(u);
        *q++ = static_cast<std::uint8_t>(u >> 8);
        *q++ = static_cast<std::uint8_t>(u >> 16);
    }
    return out;
}

double exportScale(std::uint32_t peak) {
    constexpr std::uint32_t max24 = 8388607;
    // A peak of 16777214 gives 0.5. A peak of zero takes the 1.0 branch, so nothing is divided by
    // it.
    return peak > max24 ? static_cast<double>(max24) / peak : 1.0;
}

void swapEndian(ByteView chunk, double scale, Bytes& out) {
    // Only whole words are converted; one to three bytes left at the end of a chunk are dropped.
    const std::size_t words = chunk.size() / 4;
    const std::size_t start = out.size();
    out.resize(start + words * 3);
    const std::uint8_t* p = chunk.data();
    // Taken after the resize, which may move the buffer.
    std::uint8_t* q = out.data() + start;
    // The export's hot loop, with the scale only when the loop's peak needs one.
    if (scale == 1.0)
        SampleKernels::packBigEndian24(p, words, q);
    else
        SampleKernels::packScaledBigEndian24(p, words, scale, q);
}

Bytes swapEndian(ByteView chunk, double scale) {
    Bytes out;
    swapEndian(chunk, scale, out);
    return out;
}

Bytes toBigEndianWords(std::span<const std::int32_t> words) {
    Bytes out(words.size() * 4);
    std::uint8_t* q = out.data();
    for (std::int32_t w : words) {
        storeBigEndian32(q, static_cast<std::uint32_t>(w));
        q += 4;
    }
    return out;
}
