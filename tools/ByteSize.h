// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>

// A size as people write it, counted as dd counts: a whole number of bytes, or with a suffix.
// K, M, G and T (or k, m, g, t), and KiB, MiB, GiB and TiB, count in powers of 1024
// (4G = 4GiB = 4294967296); KB, MB, GB and TB in powers of 1000, as card makers count. Empty
// when the text is not such a size (empty, negative, an unknown suffix) or the size does not fit
// in 64 bits.
std::optional<std::uint64_t> parseByteSize(const std::string& text);

// How --help describes it.
inline constexpr const char* BYTE_SIZE_TEXT =
    "bytes, or with a suffix: K, M, G, T (and KiB, MiB, GiB, TiB) count in 1024s, KB, MB, GB, TB "
    "in 1000s (4G = 4GiB = 4294967296 bytes)";

// The transform every size option of the tool takes, so that they all read sizes alike: it
// turns the text into its number of bytes or refuses it with BYTE_SIZE_TEXT.
CLI::Validator byteSizeOption();
