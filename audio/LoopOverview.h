// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/Bytes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class LooperDisk;

// A loop's waveform overview, made without reading the whole loop: the loop is cut into at most
// OVERVIEW_BINS equal stretches of sectors, and from the middle of each one sector is read, so a
// loop costs at most OVERVIEW_BINS sectors (256 KiB) however long it is.
inline constexpr std::uint64_t OVERVIEW_BINS = 512;

// The smallest and largest word of each channel (left, right) in one sampled sector.
struct OverviewBin {
    std::array<std::int32_t, 2> low{0, 0};
    std::array<std::int32_t, 2> high{0, 0};
    bool operator==(const OverviewBin&) const = default;
};

struct LoopOverview {
    std::uint64_t sectors = 0;     // recorded sectors of the loop
    std::uint32_t peak = 0;        // the loop's peak as its header holds it
    std::vector<OverviewBin> bins; // in loop order, sampled evenly
    bool operator==(const LoopOverview&) const = default;
};

// One drawn column: the lowest and highest value of each channel over the column, as fractions
// of full scale (-1 to 1).
struct OverviewColumn {
    std::array<float, 2> low{0, 0};
    std::array<float, 2> high{0, 0};
};

// The word that stands for full scale: 24 bits, or the loop's peak when the words are larger
// (export scales such a loop down by the same amount).
double overviewFullScale(std::uint32_t peak);

// The overview drawn at `columns` columns: each column covers the bins that overlap its stretch
// of the loop. A loop without bins gives flat columns.
std::vector<OverviewColumn> overviewColumns(const LoopOverview& overview, int columns);

// Gathers the sampled sectors of a loop of `sectors` recorded sectors, from wherever they come:
// the reader below, or the words an import is writing.
class OverviewBuilder {
  public:
    OverviewBuilder(std::uint64_t sectors, std::uint32_t peak);

    std::uint64_t binCount() const { return overview_.bins.size(); }
    // The sector (counted from the loop's start) sampled for bin `bin`.
    std::uint64_t probeSector(std::uint64_t bin) const;
    // One sampled sector of 512 bytes of big-endian words, left and right alternating.
    void addProbe(std::uint64_t bin, ByteView sector);
    // Words written from inside sector `firstSector` of the loop on, in the order they are
    // written: the sampled sectors among them are taken. A chunk may end inside a sector; the
    // next chunk, which then begins in that sector, completes it.
    void addChunk(std::uint64_t firstSector, ByteView words);
    bool complete() const { return filled_ == overview_.bins.size(); }
    const LoopOverview& overview() const { return overview_; }

  private:
    LoopOverview overview_;
    std::vector<bool> have_;
    std::uint64_t filled_ = 0;
    Bytes partial_; // the start of a sector a chunk ended in
    std::uint64_t partialSector_ = 0;
};

// Reads a loop's overview from the card a few sectors at a time, so that the caller can read
// between other work (the editor reads between events: no disk object may be used from two
// threads). Nothing is read before the first step.
class OverviewReader {
  public:
    // `peak` is the loop's peak as the model holds it.
    OverviewReader(LooperDisk& disk, int slot, int loop, std::uint32_t peak);

    // Reads up to `probes` sampled sectors; true once the overview is complete (or the loop
    // turned out to hold nothing). Errors of the disk go to the caller.
    bool step(std::uint64_t probes);
    // The overview once `step` returned true; nothing for an empty loop.
    std::optional<LoopOverview> result() const;

  private:
    LooperDisk& disk_;
    int slot_;
    int loop_;
    std::uint32_t peak_;
    bool located_ = false;
    std::uint64_t firstSector_ = 0;
    std::optional<OverviewBuilder> builder_;
    std::uint64_t next_ = 0;
};
