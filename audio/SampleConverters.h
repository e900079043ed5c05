// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/Bytes.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Sample words are signed 32-bit integers: 32-bit samples as they are, 24-bit samples
// sign-extended, 16-bit samples times 256 (so they land on the 24-bit scale).

// Little-endian 24-bit samples (byte count a multiple of 3) to sample words.
std::vector<std::int32_t> convert24bitStringTo32bitArray(std::string_view bytes);
// Little-endian 16-bit samples (byte count a multiple of 2) to sample words.
std::vector<std::int32_t> convert16bitStringTo32bitArray(std::string_view bytes);

// Each word's low 24 bits, least significant byte first.
Bytes convert32bitArrayTo24bitString(std::span<const std::int32_t> words);

// The scale for export: 1.0 while the peak fits 24 bits, else 8388607 / peak.
double exportScale(std::uint32_t peak);

// A chunk of big-endian words read from the card, scaled (truncated toward zero) and packed as
// 24-bit little-endian WAV bytes, appended to `out`.
void swapEndian(ByteView chunk, double scale, Bytes& out);
Bytes swapEndian(ByteView chunk, double scale);

// Sample words as big-endian bytes, as the card holds them.
Bytes toBigEndianWords(std::span<const std::int32_t> words);
