// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/device/CardOverwrite.h"

// Puts the verdict of wouldOverwriteCard into words; it stops nothing itself, so a caller must
// check the result before writing.
std::optional<std::string> cardOverwriteRefusal(const std::string& path,
                                                const std::string& cardPath) {
    if (!wouldOverwriteCard(path, cardPath))
        return std::nullopt;
    return "Will not write " + path + ": it would overwrite the card " + cardPath;
}
