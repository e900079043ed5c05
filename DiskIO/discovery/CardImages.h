// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

// Card images as disks: a card copied to a file (with dd, say) is edited like the pedal itself
// when its path is in this variable. Several paths are separated by the system's path-list
// separator (":" or ";" on Windows). The editor's discovery and the broker both read it.
inline constexpr const char* CARD_IMAGES_VARIABLE = "CUEBENCH_CARD_IMAGES";

// The paths the variable holds, empty entries dropped; nullopt when it holds none.
std::optional<std::vector<std::string>> cardImagesFromEnvironment();
