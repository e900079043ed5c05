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
#include "history/HistoryFiles.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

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
    // Under sudo, HOME may be root's or the user's: the user's home comes from the user
    // database. XDG_DATA_HOME is the user's own setting when sudo kept it.
    const HistoryUser& user = historyUser();
    return historyRootFor(Platform::osName(), [&](const std::string& name) {
        if (name == "HOME" && user.throughSudo)
            return user.home.empty() ? std::nullopt : std::optional<std::string>(user.home);
        return fromEnvironment(name);
    });
}

namespace {

std::uint32_t littleEndian32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

bool bootSignature(const Bytes& sector) {
    return sector.size() >= SECTOR_SIZE && sector[510] == 0x55 && sector[511] == 0xAA;
}

bool textAt(const Bytes& sector, std::size_t at, std::string_view text) {
    return sector.size() >= at + text.size() &&
           std::equal(text.begin(), text.end(), sector.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

std::string hex(const Bytes& b, std::size_t at, std::size_t count) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (std::size_t i = at; i < at + count; ++i) {
        text += digits[b[i] >> 4];
        text += digits[b[i] & 15];
    }
    return text;
}

bool allZero(const Bytes& b, std::size_t at, std::size_t count) {
    return std::all_of(b.begin() + static_cast<std::ptrdiff_t>(at),
                       b.begin() + static_cast<std::ptrdiff_t>(at + count),
                       [](std::uint8_t v) { return v == 0; });
}

// The image file a card is seen through, also behind a loop device: what stays the same for
// the file while it is moved and edited, and differs for a copy.
std::string mediumIdentity(const DiskObject& disk) {
    const std::string path = disk.mediumPath();
    return path.empty() ? std::string() : fileIdentity(path);
}

} // namespace

std::optional<std::uint64_t> firstVolumeSector(const Bytes& firstSector) {
    if (!bootSignature(firstSector))
        return std::nullopt;
    const std::uint64_t start = littleEndian32(firstSector, 446 + 8);
    if (start == 0 || start >= PARTITION_START)
        return std::nullopt;
    return start;
}

std::string carriedIdentity(const Bytes& first, const Bytes& volume) {
    std::string carried;
    if (bootSignature(first)) {
        if (!allZero(first, 440, 4))
            carried += "disk signature " + hex(first, 440, 4) + "\n";
    }
    // A GUID partition table's header, in the sector after the protective table.
    if (textAt(first, SECTOR_SIZE, "EFI PART") && first.size() >= 2 * SECTOR_SIZE &&
        !allZero(first, SECTOR_SIZE + 56, 16))
        carried += "disk guid " + hex(first, SECTOR_SIZE + 56, 16) + "\n";
    if (bootSignature(volume)) {
        std::optional<std::string> serial;
        if (textAt(volume, 3, "EXFAT   "))
            serial = hex(volume, 100, 4);
        else if (textAt(volume, 3, "NTFS    "))
            serial = hex(volume, 72, 8);
        else if (volume[66] == 0x29 && textAt(volume, 82, "FAT32"))
            serial = hex(volume, 67, 4);
        else if (volume[38] == 0x29)
            serial = hex(volume, 39, 4);
        if (serial && serial->find_first_not_of('0') != std::string::npos)
            carried += "volume serial " + *serial + "\n";
    }
    return carried;
}

CardIdentity identifyCard(LooperDisk& card) {
    const Bytes superBlock = card.readRawSectors(SECTOR_SUPERBLOCK_OFFSET, 1);
    const NamedItems fields = DiskSectorLayout::parseSuperBlock(superBlock);
    DiskObject& disk = card.OurDisk();
    std::string identity = "bytes " + std::to_string(disk.getSize()) + "\nboard " +
                           fields["BoardType"].bytes() + "\nformat " +
                           std::to_string(fields["DiskFormatVersion"].toInt()) + "\n";
    // The slots in the order they lie on the card, not the table's: a reorder of the presets
    // leaves the card the same card (a table made by formatting lists them in this order).
    std::vector<SlotEntry> slots = slotEntriesOf(card.readRawSectors(SECTOR_SLOT_INFO_OFFSET, 1));
    std::sort(slots.begin(), slots.end(), [](const SlotEntry& a, const SlotEntry& b) {
        return std::pair(a.firstSector, a.sizeInMB) < std::pair(b.firstSector, b.sizeInMB);
    });
    for (const SlotEntry& e : slots)
        identity +=
            "slot " + std::to_string(e.firstSector) + " " + std::to_string(e.sizeInMB) + "\n";
    // The first two sectors: the partition table, and a GUID table's header.
    std::string carried;
    try {
        const Bytes first = disk.readData(0, 2);
        Bytes volume;
        if (const auto start = firstVolumeSector(first))
            volume = disk.readData(*start, 1);
        carried = carriedIdentity(first, volume);
    } catch (const std::exception&) {
        // a disk that serves its looper partition alone carries nothing else to go by
    }
    const std::string medium = mediumIdentity(disk);
    CardIdentity result;
    result.described = identity + carried + medium;
    result.certain = !carried.empty() || !medium.empty();
    // A card known by its layout alone keeps the name such a card always had.
    result.id = Sha256::of(asBytes(result.certain ? result.described : identity)).substr(0, 16);
    return result;
}
