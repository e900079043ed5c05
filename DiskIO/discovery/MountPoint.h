// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// True when the path is the root of a mounted file system: a directory whose parent lies on
// another device, or which is its own parent. False for a missing path or a symbolic link.
bool isMountPoint(const std::string& path);
