// SPDX-License-Identifier: GPL-3.0-or-later
// A snapshot taken beside other work.
#include "history/SnapshotAhead.h"

#include "DiskIO/system/Progress.h"
#include "history/CardEdit.h"
#include "history/LockWait.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

// Another program's hold on the history is not waited for on the thread.
class NoWaiting : public WaitHooks {
  public:
    bool keepWaiting(std::chrono::milliseconds) override { return false; }
};

} // namespace

class SnapshotAhead::Relay : public Progress {
  public:
    void start(const std::string&, const std::string& label, std::int64_t minimum,
               std::int64_t maximum, int) override {
        const std::lock_guard<std::mutex> one(mutex_);
        label_ = label;
        minimum_ = minimum;
        maximum_ = maximum;
        value_ = minimum;
        ++started_;
    }
    // The snapshot is read in chunks, each reported here: one nobody will take stops at the
    // next chunk rather than read the rest of a long loop.
    void setValue(std::int64_t value) override {
        if (dropped)
            throw std::runtime_error("the snapshot is no longer wanted");
        const std::lock_guard<std::mutex> one(mutex_);
        value_ = value;
    }

    // What the thread showed last, on `shown`: each step of the snapshot (writing, checking)
    // started there as it was here.
    void showOn(Progress& shown) {
        std::unique_lock<std::mutex> one(mutex_);
        const bool restart = started_ != shownStart_;
        shownStart_ = started_;
        const std::string label = label_;
        const std::int64_t minimum = minimum_, maximum = maximum_, value = value_;
        one.unlock();
        if (shownStart_ == 0)
            return;
        if (restart)
            shown.start({}, label, minimum, maximum);
        shown.setValue(value);
    }
    bool showedAny() const { return shownStart_ > 0; }

    std::atomic<bool> dropped = false;

  private:
    std::mutex mutex_;
    std::string label_;
    std::int64_t minimum_ = 0, maximum_ = 0, value_ = 0;
    int started_ = 0;
    int shownStart_ = 0; // of the taking thread alone
};

SnapshotAhead::SnapshotAhead(CardHistory& history, Change change)
    : relay_(std::make_unique<Relay>()) {
    result_ = std::async(
        std::launch::async,
        [&history, change = std::move(change), &relay = *relay_]() -> std::optional<PendingStep> {
            NoWaiting noWaiting;
            // The thread's heap gives its buffers back once it is done, before the load's
            // write takes buffers of its own.
            struct GiveBack {
                ~GiveBack() {
#if defined(__GLIBC__)
                    ::malloc_trim(0);
#endif
                }
            } giveBack;
            try {
                return history.begin(change, relay, noWaiting);
            } catch (const EditRefused&) {
                return std::nullopt; // the history's lock was held
            }
        });
}

SnapshotAhead::~SnapshotAhead() {
    if (!result_.valid())
        return;
    relay_->dropped = true;
    try {
        if (std::optional<PendingStep> step = result_.get())
            step->cancel();
    } catch (...) {
        // nothing was written: a snapshot that failed leaves no step
    }
}

std::optional<PendingStep> SnapshotAhead::take(Progress& shown) {
    while (result_.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        relay_->showOn(shown);
    relay_->showOn(shown);
    if (relay_->showedAny())
        shown.finish();
    return result_.get();
}
