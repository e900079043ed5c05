// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

// An exclusive lock on a file that cooperating programs take before they change what it
// guards, held from construction to destruction: another process taking it on the same file
// waits until it is released. The file is made when missing and left in place (removing it
// would let two programs each lock a file of that name). A file that cannot be opened or
// locked leaves the lock unheld; held() says so and the caller decides whether to go on.
class FileLock {
  public:
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return handle_ != NONE; }

  private:
    // Neither a file descriptor nor a Windows HANDLE (whose invalid value is the same).
    static constexpr std::intptr_t NONE = -1;
    std::intptr_t handle_ = NONE;
};
