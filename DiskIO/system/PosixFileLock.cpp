// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX file locks: flock on a descriptor of the file, released when it is closed (also when
// the process ends, however it ends).
#include "DiskIO/system/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

FileLock::FileLock(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX) != 0) {
        ::close(fd);
        return;
    }
    handle_ = fd;
}

FileLock::~FileLock() {
    if (held())
        ::close(static_cast<int>(handle_));
}
