// SPDX-License-Identifier: GPL-3.0-or-later
// A load's words, hashed as they are written.
#include "history/WrittenWords.h"

#include "DiskIO/format/LooperDisk.h"
#include "backup/BackupContent.h"

#include <algorithm>
#include <random>

namespace {

// Kept unhashed at the end, so that a layer a little shorter than the words written (a load's
// last block is brought to whole sectors) is hashed from them too.
constexpr std::uint64_t TAIL_BYTES = 64 * 1024;
// One sector in every megabyte is read back.
constexpr std::uint64_t SAMPLE_STRIDE = 2048;
constexpr std::uint64_t CHUNK_SECTORS = 2048;

} // namespace

WrittenWords::WrittenWords(int preset, int loop)
    : preset_(preset), loop_(loop), sampleFrom_(std::random_device{}() % SAMPLE_STRIDE) {}

void WrittenWords::add(std::uint64_t offset, ByteView bytes) {
    if (broken_ || offset != total_ || total_ % SECTOR_SIZE != 0) {
        broken_ = true;
        return;
    }
    const std::uint64_t first = offset / SECTOR_SIZE;
    const std::uint64_t sectors = bytes.size() / SECTOR_SIZE;
    for (std::uint64_t s = first; s < first + sectors; ++s)
        if (s >= sampleFrom_ && (s - sampleFrom_) % SAMPLE_STRIDE == 0)
            samples_.emplace(
                s,
                Bytes(bytes.begin() + static_cast<std::ptrdiff_t>((s - first) * SECTOR_SIZE),
                      bytes.begin() + static_cast<std::ptrdiff_t>((s - first + 1) * SECTOR_SIZE)));
    total_ += bytes.size();
    tail_.emplace_back(bytes.begin(), bytes.end());
    tailBytes_ += bytes.size();
    while (tailBytes_ - tail_.front().size() >= TAIL_BYTES) {
        hash_.update(tail_.front());
        hashed_ += tail_.front().size();
        tailBytes_ -= tail_.front().size();
        tail_.pop_front();
    }
}

std::optional<std::string> WrittenWords::sha256(LooperDisk& card, const Member& m) const {
    const std::uint64_t wanted = m.sectors * SECTOR_SIZE;
    if (broken_ || total_ % SECTOR_SIZE != 0 || wanted < hashed_)
        return std::nullopt;
    // The written words reached the card: the sampled sectors, and the last one, read back.
    std::map<std::uint64_t, Bytes> checked = samples_;
    if (total_ > 0) {
        const Bytes& last = tail_.back();
        checked[total_ / SECTOR_SIZE - 1] = Bytes(last.end() - SECTOR_SIZE, last.end());
    }
    for (const auto& [sector, bytes] : checked)
        if (sector < m.sectors && card.readRawSectors(m.firstSector + sector, 1) != bytes)
            return std::nullopt;
    // What was written, then what lies past it.
    Sha256 hash;
    hash.continueFrom(hash_);
    std::uint64_t left = wanted - hashed_;
    for (const Bytes& chunk : tail_) {
        const std::uint64_t n = std::min<std::uint64_t>(chunk.size(), left);
        hash.update(ByteView(chunk.data(), static_cast<std::size_t>(n)));
        left -= n;
    }
    for (std::uint64_t at = total_ / SECTOR_SIZE; at < m.sectors; at += CHUNK_SECTORS)
        hash.update(
            card.readRawSectors(m.firstSector + at, std::min(CHUNK_SECTORS, m.sectors - at)));
    return hash.hexDigest();
}
