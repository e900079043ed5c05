#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// "%08x" of a sector number, as the diagnostic lines show them.
inline std::string hexSector(std::uint64_t sector) {
    char text[24];
    std::snprintf(text, sizeof text, "%08llx", static_cast<unsigned long long>(sector));
    return text;
}
