// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <unistd.h>

// An open file descriptor, closed when it goes out of scope unless released.
class PosixDescriptor {
  public:
    explicit PosixDescriptor(int fd) : fd_(fd) {}
    ~PosixDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    PosixDescriptor(const PosixDescriptor&) = delete;
    PosixDescriptor& operator=(const PosixDescriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};
