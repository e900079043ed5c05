// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

// The long runs of a base64 text, many bytes at a time with the processor's vector
// instructions (AVX2, looked for at run time). Each function does only what it can do in whole
// blocks and says how far it got; the caller's byte-wise code takes the rest: the ends, line
// breaks, padding and every error. Without AVX2 they do nothing (return 0).
namespace Base64Blocks {

// Encodes groups of 3 bytes from the start of `data` into 4 characters each; returns the
// number of bytes encoded (a multiple of 3, at most `size`).
std::size_t encode(const std::uint8_t* data, std::size_t size, char* text);

// Decodes blocks of 32 alphabet characters from the start of `text` into 24 bytes each, up to
// the first block holding anything else; returns the number of characters decoded (a multiple
// of 32). Writes up to 8 bytes past the ones it decodes: `data` has room for
// size / 4 * 3 + 8 bytes.
std::size_t decode(const char* text, std::size_t size, std::uint8_t* data);

} // namespace Base64Blocks
