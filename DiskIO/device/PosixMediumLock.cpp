// SPDX-License-Identifier: GPL-3.0-or-later
// What a POSIX device's lock is taken on. flock locks an inode: an image file is one inode
// under any of its names, but a disk's partitions are nodes of their own. So for a block device
// the lock goes on the whole disk, found through the system's table of block devices by the
// device number, which the disk, its partitions and every link to them all lead to.
#include "DiskIO/device/RawDevice.h"
#include "DiskIO/system/Platform.h"

#include <climits>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/sysmacros.h>
#endif

namespace {

// Linux: "/dev/<disk>" for the whole disk holding a partition's (or disk's) device number,
// empty when it cannot be told.
std::string wholeDiskNode([[maybe_unused]] dev_t device) {
#ifdef __linux__
    const std::string entry =
        "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    char resolved[PATH_MAX];
    if (!::realpath(entry.c_str(), resolved))
        return {};
    std::string folder = resolved;
    // A partition's folder lies inside its disk's and holds a file "partition".
    if (::access((folder + "/partition").c_str(), F_OK) == 0)
        folder = folder.substr(0, folder.rfind('/'));
    return "/dev/" + folder.substr(folder.rfind('/') + 1);
#else
    return {};
#endif
}

} // namespace

int openMediumLockDescriptor(int fd) {
    struct stat own {};
    if (::fstat(fd, &own) == 0 && S_ISBLK(own.st_mode) && Platform::isLinux()) {
        const std::string node = wholeDiskNode(own.st_rdev);
        if (!node.empty()) {
            const int disk = ::open(node.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat seen {};
            if (disk >= 0 && ::fstat(disk, &seen) == 0 && S_ISBLK(seen.st_mode))
                return disk;
            if (disk >= 0)
                ::close(disk);
        }
    }
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}
