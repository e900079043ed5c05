// SPDX-License-Identifier: GPL-3.0-or-later
// Windows names a card's device \\.\PhysicalDriveN, which no file dialog offers: only the same
// file (an image) is compared.
#include "DiskIO/device/CardOverwrite.h"

#include <filesystem>

bool wouldOverwriteCard(const std::string& path, const std::string& cardPath) {
    std::error_code ec;
    return std::filesystem::equivalent(path, cardPath, ec) && !ec;
}
