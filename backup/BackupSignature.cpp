// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/BackupSignature.h"

#include <array>
#include <filesystem>
#include <fstream>

namespace {

// The magic number that opens every zstd frame, little-endian 0xFD2FB528.
constexpr std::array<unsigned char, 4> ZSTD_MAGIC{0x28, 0xB5, 0x2F, 0xFD};

} // namespace

// Tells from its first four bytes whether a file could be a backup, without unpacking it. Other
// zstd files pass too; a folder or a file under four bytes does not.
bool startsLikeBackup(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    std::ifstream in(path, std::ios::binary);
    std::array<char, 4> start{};
    if (!in.read(start.data(), start.size()))
        return false;
    for (std::size_t i = 0; i < start.size(); ++i)
        if (static_cast<unsigned char>(start[i]) != ZSTD_MAGIC[i])
            return false;
    return true;
}
