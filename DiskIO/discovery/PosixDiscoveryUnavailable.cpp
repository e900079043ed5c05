// SPDX-License-Identifier: GPL-3.0-or-later
// Built on Windows only: mount points are used by macOS discovery, which never runs there.
#include "DiskIO/discovery/MountPoint.h"

bool isMountPoint(const std::string&) {
    return false;
}
