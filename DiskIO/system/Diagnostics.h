// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

// Free-form diagnostic lines. They go to standard output unless a program or a test points
// them elsewhere (a file, a string stream, or nowhere with nullptr).
namespace Diagnostics {

std::ostream& out();
// Returns the stream used so far.
std::ostream* setStream(std::ostream* stream);

} // namespace Diagnostics

// "%08x" of a sector number, as the diagnostic lines show them.
inline std::string hexSector(std::uint64_t sector) {
    char text[24];
    std::snprintf(text, sizeof text, "%08llx", static_cast<unsigned long long>(sector));
    return text;
}
