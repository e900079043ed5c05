// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/discovery/MountPoint.h"

#include <sys/stat.h>

// Compares the path's own lstat with that of its "..": a different device marks a mount, an equal
// inode marks "/", its own parent.
bool isMountPoint(const std::string& path) {
    struct stat self {};
    if (path.empty() || ::lstat(path.c_str(), &self) != 0 || S_ISLNK(self.st_mode))
        return false;
    struct stat parent {};
    if (::lstat((path + "/..").c_str(), &parent) != 0)
        return false;
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}
