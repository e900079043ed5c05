// SPDX-License-Identifier: GPL-3.0-or-later
// Where the histories live, and which card a history belongs to.
#include "history/HistoryFolder.h"

#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "DiskIO/system/Platform.h"
#include "backup/BackupContent.h"
#include "backup/Sha256.h"
#include "history/History.h"

#include <cstdlib>

namespace {

// A variable that is set but empty counts as not set, so the lookup goes on to the next place.
std::optional<std::string> fromEnvironment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

// Relative paths are ignored, as the base directory convention asks.
bool absolute(const std::string& path, bool windows) {
    // Asks for a drive letter, a colon and a slash: "C:\data" passes, while "C:data" and a network
    // path such as "\\server\share" do not.
    if (windows)
        return path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    return !path.empty() && path[0] == '/';
}

} // namespace

std::string historyRootFor(const std::string& osName, const EnvironmentLookup& environment) {
    const bool windows = osName == "Windows";
    const char separator = windows ? '\\' : '/';
    const auto below = [&](const std::string& base) {
        std::string path = base;
        // Slashes at the end are dropped so that "/data" and "/data/" both lead to
        // "/data/cuebench/history". The size test keeps a lone "/" from becoming empty.
        while (path.size() > 1 && (path.back() == '/' || path.back() == separator))
            path.pop_back();
        return path + separator + "cuebench" + separator + "history";
    };
    if (auto xdg = environment("XDG_DATA_HOME"); xdg && absolute(*xdg, windows))
        return below(*xdg);
    if (windows) {
        // A relative path is treated like a missing one and ends in the error below.
        if (auto local = environment("LOCALAPPDATA"); local && absolute(*local, true))
            return below(*local);
        throw HistoryError("The history folder is not known: LOCALAPPDATA is not set");
    }
    const std::optional<std::string> home = environment("HOME");
    if (!home || !absolute(*home, false))
        throw HistoryError("The history folder is not known: HOME is not set");
    // Darwin is the name macOS gives itself; every other system that is not Windows gets the path
    // below.
    if (osName == "Darwin")
        return below(*home + "/Library/Application Support");
    return below(*home + "/.local/share");
}

std::string historyRoot() {
    return historyRootFor(Platform::osName(), fromEnvironment);
}

std::string cardIdentity(LooperDisk& card) {
    const Bytes superBlock = card.readRawSectors(SECTOR_SUPERBLOCK_OFFSET, 1);
    const NamedItems fields = DiskSectorLayout::parseSuperBlock(superBlock);
    // The wording and order of this text are part of the identity: any change to them gives every
    // card a new one, and its existing history folder is no longer found.
    std::string identity = "bytes " + std::to_string(card.OurDisk().getSize()) + "\nboard " +
                           fields["BoardType"].bytes() + "\nformat " +
                           std::to_string(fields["DiskFormatVersion"].toInt()) + "\n";
    for (const SlotEntry& e : slotEntriesOf(card.readRawSectors(SECTOR_SLOT_INFO_OFFSET, 1)))
        identity +=
            "slot " + std::to_string(e.firstSector) + " " + std::to_string(e.sizeInMB) + "\n";
    // Keeps the first 16 of the 64 hex digits, short enough for a folder name.
    return Sha256::of(asBytes(identity)).substr(0, 16);
}
