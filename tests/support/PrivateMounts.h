// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdlib>
#include <unistd.h>

// Whether a child can have mounts of its own here (`unshare -m --propagation private`): root,
// and a root folder that is a mount point (in a chroot it may not be, and making it private
// fails), so that nothing it mounts reaches the machine's own mounts.
inline bool privateMountsWork() {
    static const bool work =
        ::geteuid() == 0 &&
        std::system("unshare -m --propagation private true >/dev/null 2>&1") == 0;
    return work;
}
