// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/LoopOverview.h"
#include "audio/LoopWriteWatch.h"
#include "audio/OverviewCache.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

class LoopOverviewWidget;

// Finds the overviews the preset panels show: from the cache when the loop is unchanged, else
// from sampled sectors of the card, read on the GUI thread in short slices between events (no
// disk object may be used from two threads), the overviews in view first. An import's words
// update the overview of its loop as they are written.
class OverviewScheduler : public QObject, public LoopWriteWatcher {
    Q_OBJECT

  public:
    explicit OverviewScheduler(OverviewCache cache, QObject* parent = nullptr);
    ~OverviewScheduler() override;

    // The editor's one scheduler, caching in the user's cache folder; made on first use.
    static OverviewScheduler& instance();
    // The folder: "cuebench/overviews" in the user's cache folder ($XDG_CACHE_HOME on Linux).
    static std::string cacheFolder();

    // Shows on `widget` the overview of loop index `loopIndex` of `slot` with this header, as
    // soon as it is known: from the cache while the loop journal vouches for its words, else
    // read from the card.
    void show(LoopOverviewWidget* widget, LooperDisk& disk, int slot, int loopIndex,
              const NamedItems& header, std::uint32_t peak);
    // The cache's key of the loop's words as they are now; nothing when nobody can vouch for
    // them (see LoopJournal), and the overview is then read from the card.
    std::optional<std::string> keyOf(LooperDisk& disk, int slot, int loopIndex,
                                     const NamedItems& header);
    // The widget shows no loop any more (an erased or empty loop): nothing is read for it.
    void forget(LoopOverviewWidget* widget);
    // Nothing left to read.
    bool idle() const { return requests_.empty(); }

    OverviewCache& cache() { return cache_; }
    // What tells this card from others in the cache's keys: its device or image, its size and
    // its looper's name. Asked of the card once.
    std::string cardIdentity(LooperDisk& disk);

    void loopWriteBegins(LooperDisk& disk, int slot, int loopIndex, std::uint64_t words,
                         std::uint32_t peak) override;
    void loopWordsWritten(std::uint64_t offset, ByteView words) override;
    void loopWriteEnds(bool complete) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  signals:
    // Every overview in view is drawn (after the first time, again whenever it happens anew).
    void visibleDrawn();

  private:
    struct Request {
        QPointer<LoopOverviewWidget> widget;
        LooperDisk* disk;
        int slot;
        int loopIndex;
        std::string key;
        std::uint32_t peak;
        bool cached = true; // false: read, shown, and kept nowhere
        bool cacheTried = false;
        std::unique_ptr<OverviewReader> reader;
    };
    struct Import {
        LooperDisk* disk;
        int slot;
        int loopIndex;
        OverviewBuilder builder;
    };

    void runSlice();
    // True when the request is finished (shown, or given up).
    bool advance(Request& request);
    void deliver(const std::string& key, const std::shared_ptr<const LoopOverview>& overview);
    static bool inView(const LoopOverviewWidget* widget);

    OverviewCache cache_;
    std::map<LoopOverviewWidget*, Request> requests_;
    std::set<LoopOverviewWidget*> watched_; // told of their end
    std::optional<Import> import_;
    QTimer slices_;
    bool hadVisible_ = false;
    QElapsedTimer sinceStart_;
    std::map<const LooperDisk*, std::string> cards_;
    std::uint64_t uncached_ = 0; // keys of their own for the overviews kept nowhere
};
