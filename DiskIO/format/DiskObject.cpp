// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/format/DiskObject.h"

#include <charconv>
#include <stdexcept>

// Accepts text as a sector number only when std::from_chars consumes the whole of it, so "12a",
// "-1", " 5" and a number past 64 bits throw.
std::uint64_t parseSectorNumber(std::string_view text) {
    std::uint64_t value = 0;
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        throw std::invalid_argument("Not a sector number: '" + std::string(text) + "'");
    return value;
}
