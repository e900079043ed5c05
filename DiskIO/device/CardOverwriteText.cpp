// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/device/CardOverwrite.h"
#include "DiskIO/device/PhysicalDisk.h"
#include "DiskIO/format/LooperDisk.h"

#include <filesystem>

namespace {

// An image of a card (another card, or a copy of this one) may be all that is left of someone's
// loops. Only an ordinary file is opened to find out: opening a pipe could wait for ever.
bool holdsCard(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    try {
        LooperDisk card(PhysicalDisk::openImage(path, OpenMode::ReadOnly));
        return !card.validate();
    } catch (const std::exception&) {
        return false; // not readable as a card, so not one
    }
}

} // namespace

std::optional<std::string> cardOverwriteRefusal(const std::string& path,
                                                const std::string& cardPath) {
    if (wouldOverwriteCard(path, cardPath))
        return "Will not write " + path + ": it would overwrite the card " + cardPath;
    if (holdsCard(path))
        return "Will not write " + path + ": it holds a looper card";
    return std::nullopt;
}
