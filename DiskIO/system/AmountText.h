// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Amounts as the messages name them, each in one way wherever it is said.

// "1 preset", "16 presets".
inline std::string counted(std::uint64_t n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A byte count as a person reads it: "3 TiB", "256 MiB" when a unit divides it, else
// "2000000000 bytes (1.86 GiB)", so that an exact figure is never rounded away.
inline std::string sizeText(std::uint64_t bytes) {
    const char* units[] = {"TiB", "GiB", "MiB", "KiB"};
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t unit = std::uint64_t{1} << (10 * (4 - i));
        if (bytes >= unit && bytes % unit == 0)
            return std::to_string(bytes / unit) + " " + units[i];
    }
    std::string text = counted(bytes, "byte", "bytes");
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t unit = std::uint64_t{1} << (10 * (4 - i));
        if (bytes >= unit) {
            char about[32];
            std::snprintf(about, sizeof about, " (%.2f %s)",
                          static_cast<double>(bytes) / static_cast<double>(unit), units[i]);
            return text + about;
        }
    }
    return text;
}
