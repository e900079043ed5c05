// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/Bytes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class LooperDisk;

// Where the histories of every card live: $XDG_DATA_HOME/cuebench/history when XDG_DATA_HOME
// is set (on every system, so tests and users can point it elsewhere), else the system's data
// folder for the user: ~/.local/share on Linux, %LOCALAPPDATA% on Windows, ~/Library/Application
// Support on macOS. HistoryError when none of them is known.
std::string historyRoot();

// The same for a given system name and environment, for the other systems' paths.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string&)>;
std::string historyRootFor(const std::string& osName, const EnvironmentLookup& environment);

// A card's identity: the same for as long as the card keeps its layout, whatever is edited on
// it, and different for another card. Made of what editing leaves alone: the card's size, its
// slot table, board type and disk format version; what the card itself carries that tells it
// from another card of that layout (its partition table's disk signature or GUID, its first
// volume's serial number); and for an image file, the file (its inode and its birth time, so
// that a copy is another card, one moved or renamed the same). A card that carries none of it,
// seen through a device (a reader, which another card can be put into), is told apart by its
// layout alone: `certain` is false then, and its steps are taken back only onto exactly the
// state they left.
struct CardIdentity {
    std::string id; // 16 hex digits: the name of the card's history folder
    bool certain = false;
    std::string described; // what the identity was made of, one item a line
};
CardIdentity identifyCard(LooperDisk& card);
inline std::string cardIdentity(LooperDisk& card) {
    return identifyCard(card).id;
}

// What the card itself carries that tells it from another (one item a line, empty when
// nothing): from the first sector of the disk and the boot sector of its first partition.
std::string carriedIdentity(const Bytes& firstSector, const Bytes& firstVolumeSector);
// Where the first partition begins, from the first sector's partition table, when it lies
// before the looper partition.
std::optional<std::uint64_t> firstVolumeSector(const Bytes& firstSector);
