// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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
// it. Made of the card's size, its slot table and the superblock fields that editing leaves
// alone (board type, disk format version); another card of the same size and layout has the
// same identity, which undo tells apart by what the card holds. 16 hex digits.
std::string cardIdentity(LooperDisk& card);
