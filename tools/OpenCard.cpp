// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/device/PhysicalDisk.h"
#include "DiskIO/format/DiskErrors.h"
#include "backup/BackupSignature.h"
#include "tools/CardTool.h"
#include "tools/FileArguments.h"

// Opens cards for the commands: validated, in the mode asked for, or read-only and without
// validation, so that a card which would fail it can still be inspected. Disk errors leave both
// ways as CardToolError.
std::unique_ptr<LooperDisk> openValidatedCard(const std::string& path, OpenMode mode) {
    refuseStandardStream(path, "the card");
    try {
        auto card = std::make_unique<LooperDisk>(PhysicalDisk::openImage(path, mode));
        // A value here is the reason for refusal, worded to follow the path.
        if (const std::optional<std::string> why = card->validate())
            throw CardToolError(path + " " + *why);
        return card;
    } catch (const DiskIOError& e) {
        throw CardToolError(e.what());
    }
}

std::unique_ptr<LooperDisk> openCardToInspect(const std::string& path) {
    refuseStandardStream(path, "the card");
    try {
        return std::make_unique<LooperDisk>(PhysicalDisk::openImage(path, OpenMode::ReadOnly));
    } catch (const DiskIOError& e) {
        throw CardToolError(e.what());
    }
}

std::pair<std::string, std::string> cardThenBackup(const std::string& first,
                                                   const std::string& second) {
    // Exchanged only when the first alone looks like a backup; if both or neither do, the given
    // order stands.
    if (startsLikeBackup(first) && !startsLikeBackup(second))
        return {second, first};
    return {first, second};
}
