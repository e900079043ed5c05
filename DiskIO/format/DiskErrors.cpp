// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/format/DiskErrors.h"

#include <cstdio>
#include <cstring>

namespace {

// Builds the message texts of the disk errors, with checksums as eight hex digits: 0x1A2B prints
// as 00001A2B, which with the closing null fills the nine characters.
std::string hex8(std::uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(v));
    return text;
}

} // namespace

ChecksumException::ChecksumException(const std::string& blockName, std::uint32_t computed,
                                     std::uint32_t stored)
    : LooperException(blockName + " had incorrect checksum. Got " + hex8(computed) + ", expected " +
                      hex8(stored)) {}

InvalidSector::InvalidSector(const std::string& blockName)
    : LooperException(blockName + ": A sector should have 512 bytes in it") {}

DiskIOError DiskIOError::fromErrno(const std::string& what, const std::string& path, int error) {
    // The number is kept beside its text so that callers can test it through error().
    return DiskIOError(what + " " + path + ": " + std::strerror(error), error);
}
