// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

// An exclusive lock on a file that cooperating programs take before they change what it
// guards, held from tryLock() to destruction: another process cannot take it on the same file
// meanwhile. The file is opened (made when missing) at construction and left in place
// (removing it would let two programs each lock a file of that name). It is never opened
// through a link: a link planted at its name would have the lock taken on what it points to
// (the card, whose own lock the program may hold already) and a dangling one would make its
// target. A file that cannot be opened, a link among them, cannot be locked; opened() and
// link() say so and the caller decides whether to go on.
class FileLock {
  public:
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool opened() const { return handle_ != NONE; }
    // A link lies at the file's name: it was not followed.
    bool link() const { return link_; }
    // Takes the lock unless another holds it, without waiting: whether it is held now.
    bool tryLock();
    bool held() const { return held_; }

  private:
    // Neither a file descriptor nor a Windows HANDLE (whose invalid value is the same).
    static constexpr std::intptr_t NONE = -1;
    std::intptr_t handle_ = NONE;
    bool link_ = false;
    bool held_ = false;
};
