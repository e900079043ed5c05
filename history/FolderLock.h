// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/system/FileLock.h"
#include "history/CardEdit.h"
#include "history/History.h"

#include <string>

// One program at a time changes a history: the editor and cuebench-card may both be at it, so
// each step holds the lock file in the history's folder while it runs, waiting for it as for
// the card's lock (EditRefused with `gaveUp` when the program gives the wait up). A folder
// that cannot hold the lock cannot hold snapshots either: writing them says why. A link where
// the lock file goes is refused (HistoryError): it is not followed, and nothing goes on
// without it.
class FolderLock {
  public:
    FolderLock(const std::string& folder, WaitHooks& waits,
               const std::string& gaveUp = GAVE_UP_WAITING)
        : lock_(folder + "/lock") {
        if (lock_.link())
            throw HistoryError("The history's lock file " + folder +
                               "/lock is a link, which is never followed; remove it");
        if (lock_.opened() && !waitForLock(waits, [this] { return lock_.tryLock(); }))
            throw EditRefused(EditRefused::Why::GaveUpWaiting, gaveUp);
    }

  private:
    FileLock lock_;
};
