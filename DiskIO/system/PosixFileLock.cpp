// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX file locks: flock on a descriptor of the file, released when it is closed (also when
// the process ends, however it ends).
#include "DiskIO/system/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

FileLock::FileLock(const std::string& path) {
    // O_NOFOLLOW: a link at the name fails with ELOOP, on Linux and macOS alike.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        link_ = errno == ELOOP;
        return;
    }
    handle_ = fd;
}

bool FileLock::tryLock() {
    if (opened() && !held_)
        held_ = ::flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB) == 0;
    return held_;
}

FileLock::~FileLock() {
    if (opened())
        ::close(static_cast<int>(handle_));
}
