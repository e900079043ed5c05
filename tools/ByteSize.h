// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A size as people write it: a whole number of bytes, or with a suffix. K, M, G and T (or k, m,
// g, t), and KiB,
// MiB, GiB and TiB, count in powers of 1024 (4G = 4GiB = 4294967296); KB, MB, GB and TB in
// powers of 1000, as card makers count. Empty when the text is not such a size or the size does
// not fit in 64 bits.
std::optional<std::uint64_t> parseByteSize(const std::string& text);

// How --help describes it.
inline constexpr const char* BYTE_SIZE_TEXT =
    "bytes, or with a suffix: K, M, G, T (and KiB, MiB, GiB, TiB) count in 1024s, KB, MB, GB, TB "
    "in 1000s (4G = 4GiB = 4294967296 bytes)";
