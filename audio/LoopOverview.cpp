// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/LoopOverview.h"

#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/format/LooperFormatConstants.h"

#include <algorithm>
#include <cstring>

namespace {

// Reduces a loop to the extremes of a few sampled sectors and scales those to columns for drawing.
// OverviewBuilder decides which sector stands for each bin. The sectors reach it one by one
// through OverviewReader::step or as a running stream through addChunk; both routes end in
// addProbe, so the same words give the same bins. overviewColumns then merges or repeats the bins
// to fit the wanted width.
constexpr std::size_t SECTOR_BYTES = WORDS_PER_SECTOR * 4;

std::int32_t bigEndianWord(const std::uint8_t* bytes) {
    return static_cast<std::int32_t>(std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                                     std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]});
}

float fraction(std::int32_t word, double fullScale) {
    return static_cast<float>(std::clamp(word / fullScale, -1.0, 1.0));
}

} // namespace

// 8388608 is 2^23, the magnitude of the lowest 24-bit sample. As the result is never below it,
// fraction can divide by it even when the peak is 0.
double overviewFullScale(std::uint32_t peak) {
    return std::max(8388608.0, static_cast<double>(peak));
}

std::vector<OverviewColumn> overviewColumns(const LoopOverview& overview, int columns) {
    std::vector<OverviewColumn> out(static_cast<std::size_t>(std::max(columns, 0)));
    const std::uint64_t bins = overview.bins.size();
    if (bins == 0)
        return out;
    const double fullScale = overviewFullScale(overview.peak);
    const auto count = static_cast<std::uint64_t>(out.size());
    for (std::uint64_t c = 0; c < count; ++c) {
        // The bins whose stretch overlaps the column's.
        const std::uint64_t first = c * bins / count;
        // The end is rounded up, so a bin that straddles two columns counts in both: with 3 bins
        // on 2 columns, column 0 merges bins 0 and 1, and column 1 merges bins 1 and 2. With more
        // columns than bins, neighbouring columns repeat a bin.
        const std::uint64_t last = std::max(first + 1, ((c + 1) * bins + count - 1) / count);
        OverviewBin merged = overview.bins[first];
        for (std::uint64_t b = first + 1; b < last && b < bins; ++b)
            for (int ch = 0; ch < 2; ++ch) {
                merged.low[ch] = std::min(merged.low[ch], overview.bins[b].low[ch]);
                merged.high[ch] = std::max(merged.high[ch], overview.bins[b].high[ch]);
            }
        for (int ch = 0; ch < 2; ++ch) {
            out[c].low[ch] = fraction(merged.low[ch], fullScale);
            out[c].high[ch] = fraction(merged.high[ch], fullScale);
        }
    }
    return out;
}

OverviewBuilder::OverviewBuilder(std::uint64_t sectors, std::uint32_t peak) {
    overview_.sectors = sectors;
    overview_.peak = peak;
    // A loop shorter than OVERVIEW_BINS gets one bin per sector, so no bin's stretch is empty.
    // Zero sectors give no bins, and complete() is then true from the start.
    overview_.bins.resize(std::min(sectors, OVERVIEW_BINS));
    have_.resize(overview_.bins.size());
}

std::uint64_t OverviewBuilder::probeSector(std::uint64_t bin) const {
    // The middle sector of the bin's stretch.
    const std::uint64_t bins = overview_.bins.size();
    // Needs at least one bin, as it divides by their number. With 1000 sectors and 512 bins, bin 1
    // covers sectors 1 up to but not including 3, and its probe is sector 2.
    const std::uint64_t begin = bin * overview_.sectors / bins;
    const std::uint64_t end = (bin + 1) * overview_.sectors / bins;
    return begin + (end - begin) / 2;
}

void OverviewBuilder::addProbe(std::uint64_t bin, ByteView sector) {
    // A bin that gets only a short sector stays uncounted, so complete() remains false.
    if (bin >= overview_.bins.size() || sector.size() < SECTOR_BYTES)
        return;
    OverviewBin result;
    // Starts from the opposite extremes so that the first word replaces both; starting from 0
    // would pull silence into each range.
    result.low = {INT32_MAX, INT32_MAX};
    result.high = {INT32_MIN, INT32_MIN};
    const std::uint8_t* bytes = sector.data();
    for (std::size_t w = 0; w < WORDS_PER_SECTOR; ++w) {
        const int ch = static_cast<int>(w % 2);
        const std::int32_t word = bigEndianWord(bytes + 4 * w);
        result.low[ch] = std::min(result.low[ch], word);
        result.high[ch] = std::max(result.high[ch], word);
    }
    overview_.bins[bin] = result;
    // A bin probed again takes the new values but is counted once, since complete() compares
    // filled_ with the number of bins.
    if (!have_[bin]) {
        have_[bin] = true;
        ++filled_;
    }
}

void OverviewBuilder::addChunk(std::uint64_t firstSector, ByteView words) {
    const std::uint64_t bins = overview_.bins.size();
    if (bins == 0)
        return;
    // A sector begun by the previous chunk, completed by this one.
    Bytes joined;
    // Held bytes are used only when this chunk begins in their sector, and are dropped otherwise.
    // After 700 bytes from sector 0, 188 bytes of sector 1 are held, and the next chunk must
    // arrive with firstSector 1.
    if (!partial_.empty() && partialSector_ == firstSector) {
        joined = partial_;
        joined.insert(joined.end(), words.begin(), words.end());
        // The view now points into `joined`, which therefore has to live until the end of the
        // method.
        words = ByteView(joined);
        firstSector = partialSector_;
    }
    partial_.clear();
    const std::uint64_t whole = words.size() / SECTOR_BYTES;
    // Bins are in sector order: find the first whose probe lies in this chunk.
    std::uint64_t bin = firstSector * bins / overview_.sectors;
    // The division only estimates the bin. Probes rise with the bin number, so stepping back ends
    // at the first one that can lie in the chunk, and the loop below skips those before it.
    while (bin > 0 && probeSector(bin - 1) >= firstSector)
        --bin;
    for (; bin < bins; ++bin) {
        const std::uint64_t probe = probeSector(bin);
        if (probe < firstSector)
            continue;
        // A probe in the unfinished last sector is left for the next chunk, which completes that
        // sector.
        if (probe >= firstSector + whole)
            break;
        addProbe(bin, words.subspan((probe - firstSector) * SECTOR_BYTES, SECTOR_BYTES));
    }
    if (words.size() % SECTOR_BYTES != 0) {
        partialSector_ = firstSector + whole;
        const ByteView rest = words.subspan(whole * SECTOR_BYTES);
        partial_.assign(rest.begin(), rest.end());
    }
}

OverviewReader::OverviewReader(LooperDisk& disk, int slot, int loop, std::uint32_t peak)
    : disk_(disk), slot_(slot), loop_(loop), peak_(peak) {}

bool OverviewReader::step(std::uint64_t probes) {
    if (!located_) {
        // Set before the lookup, so the loop is located once. If it holds nothing, builder_ stays
        // empty and later steps return true at once.
        located_ = true;
        if (const std::optional<BaseLocation> base = disk_.getBaseAddress(slot_, loop_)) {
            firstSector_ = base->firstSector;
            builder_.emplace(base->recordedSectors, peak_);
        }
    }
    if (!builder_)
        return true;
    // next_ moves on only after the probe is added: when a read throws, the next step tries the
    // same bin again.
    for (std::uint64_t n = 0; n < probes && next_ < builder_->binCount(); ++n, ++next_)
        builder_->addProbe(next_,
                           disk_.readRawSectors(firstSector_ + builder_->probeSector(next_), 1));
    return next_ >= builder_->binCount();
}

std::optional<LoopOverview> OverviewReader::result() const {
    if (!builder_ || !builder_->complete())
        return std::nullopt;
    return builder_->overview();
}
