// SPDX-License-Identifier: GPL-3.0-or-later
// The lock of a card's history.
#include "history/FolderLock.h"

#include "history/HistoryFiles.h"

#if !defined(_WIN32)
#include <sys/file.h>
#include <unistd.h>
#endif

// Holds an exclusive lock on the file "lock" in the history's folder for as long as the object
// lives. Each try returns at once instead of blocking, so that waitForLock keeps control between
// tries and the wait can be given up.
FolderLock::FolderLock(const std::string& folder, WaitHooks& waits, const std::string& gaveUp) {
    const std::string path = folder + "/lock";
    bool taken = false;
#if defined(_WIN32)
    other_ = std::make_unique<FileLock>(path);
    if (other_->link())
        throw HistoryError("The history's lock file " + path +
                           " is a link, which is never followed; remove it");
    if (!other_->opened())
        throw HistoryError("The history's lock file " + path + " cannot be opened");
    taken = waitForLock(waits, [this] { return other_->tryLock(); });
#else
    fd_ = openHistoryLock(path);
    taken = waitForLock(waits, [this] { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0; });
#endif
    if (!taken) {
#if !defined(_WIN32)
        ::close(fd_); // no destructor runs for a constructor that throws
#endif
        throw EditRefused(EditRefused::Why::GaveUpWaiting, gaveUp);
    }
}

FolderLock::~FolderLock() {
#if !defined(_WIN32)
    // Closing the descriptor gives up the flock. The file stays in place, so the next program
    // locks the same inode.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
#endif
}
