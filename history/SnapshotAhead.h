// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "history/History.h"

#include <future>
#include <memory>
#include <optional>

class Progress;

// A change's snapshot taken on a thread of its own while the program does work that touches
// neither the card nor its history (a load's conversion), under the card's lock the program
// already holds. The thread asks nobody anything: it does not wait for the history's lock, and
// its progress is shown by the thread that takes the step.
class SnapshotAhead {
  public:
    SnapshotAhead(CardHistory& history, Change change);
    // Waits for the thread; a step it began and nobody took is dropped, its snapshot with it.
    ~SnapshotAhead();
    SnapshotAhead(const SnapshotAhead&) = delete;
    SnapshotAhead& operator=(const SnapshotAhead&) = delete;

    // Waits for the snapshot, showing its progress in `shown` meanwhile. The step begun;
    // nothing when another program held the history's lock (the caller then begins the step
    // itself, waiting as it does); the snapshot's own error (HistoryError) when it failed.
    std::optional<PendingStep> take(Progress& shown);

  private:
    class Relay; // the thread's progress, kept for the taking thread
    std::unique_ptr<Relay> relay_;
    std::future<std::optional<PendingStep>> result_;
};
