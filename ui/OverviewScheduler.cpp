// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/OverviewScheduler.h"

#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/system/Diagnostics.h"
#include "history/LoopJournal.h"
#include "ui/LoopOverviewWidget.h"

#include <QEvent>
#include <vector>

namespace {

// A slice of reading between two looks at the event queue: short enough that typing and
// scrolling never wait noticeably.
constexpr qint64 SLICE_NANOSECONDS = 6'000'000;
// Sampled sectors read between two looks at the clock.
constexpr std::uint64_t PROBES_PER_STEP = 16;

} // namespace

OverviewScheduler::OverviewScheduler(OverviewCache cache, QObject* parent)
    : QObject(parent), cache_(std::move(cache)) {
    // With an interval of zero, Qt fires the timer again once the pending events are handled, so
    // slices alternate with input and painting. It is started on demand and stopped by `runSlice`
    // when no request is left.
    slices_.setInterval(0);
    connect(&slices_, &QTimer::timeout, this, &OverviewScheduler::runSlice);
    sinceStart_.start();
}

OverviewScheduler::~OverviewScheduler() = default;

std::string OverviewScheduler::cacheFolder() {
    return overviewCacheFolder();
}

OverviewScheduler& OverviewScheduler::instance() {
    // Lives until the program ends, after the last panel.
    static OverviewScheduler* scheduler = new OverviewScheduler(OverviewCache(cacheFolder()));
    return *scheduler;
}

// `loopIndex` counts from 0 while the journal counts loops from 1, so index 0 asks for the token
// of loop 1. `overviewKey` takes the index as it is.
std::optional<std::string> OverviewScheduler::keyOf(LooperDisk& disk, int slot, int loopIndex,
                                                    const NamedItems& header) {
    const std::optional<std::string> token =
        LoopJournal::loopToken(cache_.folder().string(), disk.OurDisk(), slot, loopIndex + 1);
    if (!token)
        return std::nullopt;
    return overviewKey(cardIdentity(disk), slot, loopIndex, header, *token);
}

void OverviewScheduler::show(LoopOverviewWidget* widget, LooperDisk& disk, int slot, int loopIndex,
                             const NamedItems& header, std::uint32_t peak) {
    const std::optional<std::string> cachedKey = keyOf(disk, slot, loopIndex, header);
    // A pending request for the same key is left alone, so the reader it may have keeps its
    // progress. A loop without a key doesn't match here and starts anew on every call.
    if (const auto found = requests_.find(widget);
        cachedKey && found != requests_.end() && found->second.key == *cachedKey)
        return;
    // Known in memory: shown at once, without waiting for a slice.
    if (auto overview = cachedKey ? cache_.findInMemory(*cachedKey) : nullptr) {
        // A request still pending here is for another key; left in the map, it would later paint
        // its picture over this one.
        requests_.erase(widget);
        widget->setOverview(std::move(overview));
        return;
    }
    // Whatever it showed was made from other words.
    widget->setOverview(nullptr);
    // A numbered key such as "uncached 1" is shared with no other request, so `deliver` can't hand
    // this widget another loop's picture.
    const std::string key = cachedKey.value_or("uncached " + std::to_string(++uncached_));
    requests_.insert_or_assign(widget, Request{widget, &disk, slot, loopIndex, key, peak,
                                               cachedKey.has_value(), false, nullptr});
    // The insert reports true on the widget's first time alone, so repeated calls add no second
    // connection or filter.
    if (watched_.insert(widget).second) {
        // `destroyed` comes from the QObject destructor, when the widget part is already gone: the
        // pointer may serve as a map key here, but must not be dereferenced.
        connect(widget, &QObject::destroyed, this, [this, widget] {
            requests_.erase(widget);
            watched_.erase(widget);
        });
        widget->installEventFilter(this);
    }
    // Reading begins once an overview is painted: the window is then on the screen, and the
    // overviews being painted are the ones in view.
    if (!slices_.isActive() && widget->isVisible() && !widget->visibleRegion().isEmpty())
        slices_.start();
}

bool OverviewScheduler::eventFilter(QObject* watched, QEvent* event) {
    // Starting the timer does no disk work inside the paint event; the slice runs later from the
    // event loop.
    if (event->type() == QEvent::Paint && !slices_.isActive() && !requests_.empty())
        slices_.start();
    return QObject::eventFilter(watched, event);
}

void OverviewScheduler::forget(LoopOverviewWidget* widget) {
    // The widget stays in `watched_`, as its filter and connection remain installed for a later
    // `show`.
    requests_.erase(widget);
    widget->setOverview(nullptr);
}

std::string OverviewScheduler::cardIdentity(LooperDisk& disk) {
    const auto known = cards_.find(&disk);
    if (known != cards_.end())
        return known->second;
    std::string identity = disk.OurDisk().toString();
    try {
        // The right-hand side is built whole before it is appended, so a throw from either read
        // leaves the place unchanged. That shorter identity is then kept for this disk object too.
        identity += " size " + std::to_string(disk.OurDisk().getSize()) + " name " +
                    Value(disk.getSuperBlock()["LooperName"].bytes()).toString();
    } catch (const std::exception&) {
        // the place alone; the header fields still tell loops apart
    }
    return cards_[&disk] = identity;
}

bool OverviewScheduler::inView(const LoopOverviewWidget* widget) {
    // A widget scrolled out of its scroll area still counts as visible to Qt, but its visible
    // region is empty.
    return widget->isVisible() && !widget->visibleRegion().isEmpty();
}

void OverviewScheduler::runSlice() {
    QElapsedTimer clock;
    clock.start();
    // The order for this slice: overviews in view first, then the rest from the top down.
    std::vector<LoopOverviewWidget*> order;
    // Both the count and the insertion point: with A hidden and B and C in view, the order grows
    // from A to B, A and then B, C, A.
    std::size_t visible = 0;
    for (auto& [widget, request] : requests_) {
        if (!request.widget)
            continue;
        if (inView(widget))
            order.insert(order.begin() + static_cast<std::ptrdiff_t>(visible++), widget);
        else
            order.push_back(widget);
    }
    // Remembered across slices, since overviews in view may take several slices to finish.
    hadVisible_ = hadVisible_ || visible > 0;
    std::size_t finished = 0;
    for (LoopOverviewWidget* widget : order) {
        bool done = false;
        // One time budget covers all widgets. The clock is checked before each step and a step
        // under way isn't interrupted, so steps must stay short.
        while (!done && clock.nsecsElapsed() < SLICE_NANOSECONDS) {
            const auto found = requests_.find(widget);
            done = found == requests_.end() || advance(found->second);
            if (done)
                requests_.erase(widget);
        }
        // Out of time: the request stays in the map with its reader, and the next slice goes on
        // from there.
        if (!done)
            break;
        ++finished;
    }
    for (auto found = requests_.begin(); found != requests_.end();)
        found = found->second.widget ? std::next(found) : requests_.erase(found);
    // Overviews in view stand first in the order, so with 2 in view, 1 finished is too few and 2
    // or more means both are done.
    if (hadVisible_ && finished >= visible) {
        hadVisible_ = false;
        Diagnostics::out() << "Overviews in view drawn after " << sinceStart_.elapsed() << " ms"
                           << std::endl;
        emit visibleDrawn();
    }
    // A zero timer left running would keep the event loop busy for nothing.
    if (requests_.empty())
        slices_.stop();
}

// The first call tries the cache and, on a miss, creates the reader; later calls advance that
// reader by one step each.
bool OverviewScheduler::advance(Request& request) {
    if (!request.cacheTried) {
        request.cacheTried = true;
        if (auto overview = request.cached ? cache_.find(request.key) : nullptr) {
            deliver(request.key, overview);
            return true;
        }
        request.reader = std::make_unique<OverviewReader>(*request.disk, request.slot,
                                                          request.loopIndex + 1, request.peak);
        return false;
    }
    try {
        if (!request.reader->step(PROBES_PER_STEP))
            return false;
    } catch (const std::exception& e) {
        // The overview is a help, not the loop: the panel goes on without it.
        Diagnostics::out() << "No overview of preset " << request.slot << ", loop "
                           << request.loopIndex + 1 << ": " << e.what() << std::endl;
        // Given up rather than retried; the widget keeps the empty overview that `show` set.
        return true;
    }
    if (const std::optional<LoopOverview> overview = request.reader->result()) {
        if (!request.cached) {
            if (request.widget)
                request.widget->setOverview(std::make_shared<const LoopOverview>(*overview));
            return true;
        }
        // Stored first, because the next line fetches the shared overview back from memory.
        cache_.store(request.key, *overview);
        deliver(request.key, cache_.findInMemory(request.key));
    }
    return true;
}

// Serves every widget waiting for the same key. It must not erase requests: `advance` still holds
// a reference to one of them, and `key` may live inside it.
void OverviewScheduler::deliver(const std::string& key,
                                const std::shared_ptr<const LoopOverview>& overview) {
    for (auto& [widget, request] : requests_)
        if (request.key == key && request.widget)
            request.widget->setOverview(overview);
}

void OverviewScheduler::loopWriteBegins(LooperDisk& disk, int slot, int loopIndex,
                                        std::uint64_t words, std::uint32_t peak) {
    // Replaces an import that was never ended; the builder is sized in whole sectors.
    import_.emplace(
        Import{&disk, slot, loopIndex, OverviewBuilder(words / WORDS_PER_SECTOR, peak)});
}

void OverviewScheduler::loopWordsWritten(std::uint64_t offset, ByteView words) {
    // The offset is in bytes and a word has four, so the division yields the sector index within
    // the loop.
    if (import_)
        import_->builder.addChunk(offset / (WORDS_PER_SECTOR * 4), words);
}

void OverviewScheduler::loopWriteEnds(bool complete) {
    if (!import_)
        return;
    // Taken out of the member before anything can return or throw, so no finished import lingers
    // to receive the words of a later write.
    Import import = std::move(*import_);
    import_.reset();
    // An import that was broken off or left sectors out gives no overview worth keeping.
    if (!complete || !import.builder.complete())
        return;
    // Kept under the key of the header now on the card and of the words this import wrote:
    // the panel asks for it next.
    try {
        const std::optional<std::string> token = LoopJournal::tokenOnceWritten(
            cache_.folder().string(), import.disk->OurDisk(), import.slot, import.loopIndex + 1);
        if (!token)
            return;
        const NamedItems header = import.disk->getSlotHeader(import.slot);
        cache_.store(
            overviewKey(cardIdentity(*import.disk), import.slot, import.loopIndex, header, *token),
            import.builder.overview());
    } catch (const std::exception& e) {
        Diagnostics::out() << "The overview of preset " << import.slot << ", loop "
                           << import.loopIndex + 1 << " is read again later: " << e.what()
                           << std::endl;
    }
}
