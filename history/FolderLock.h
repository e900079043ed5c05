// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/system/FileLock.h"
#include "history/CardEdit.h"
#include "history/History.h"

#include <memory>
#include <string>

// One program at a time changes a history: the editor and cuebench-card may both be at it, so
// each step holds the lock file in the history's folder while it runs, waiting for it as for
// the card's lock (EditRefused with `gaveUp` when the program gives the wait up). A lock that
// cannot be taken stops the change (HistoryError saying what lies at the lock's name: a link,
// which is never followed, a folder, another user's file), since going on unlocked would let
// two programs interleave their steps.
class FolderLock {
  public:
    FolderLock(const std::string& folder, WaitHooks& waits,
               const std::string& gaveUp = GAVE_UP_WAITING);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    int fd_ = -1;
    std::unique_ptr<FileLock> other_; // on systems without flock
};
