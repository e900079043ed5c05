// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/DiskObject.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>

// A card held in memory: sectors never written read as zeros, so a multi-GiB card costs only
// the sectors that hold data. Ranges past its end fail as a device's do.
class MemoryDisk : public DiskObject {
  public:
    explicit MemoryDisk(std::uint64_t bytes) : size_(bytes) {}

    Bytes readData(std::uint64_t first, std::uint64_t count) override {
        check(first, count);
        Bytes data(count * SECTOR_SIZE, 0);
        // The map is sorted, so the walk visits only stored sectors of the range and the gaps keep
        // their zeros. Reading 4 sectors from 10 with only 12 stored copies one sector, to offset
        // 2 * SECTOR_SIZE.
        for (auto it = sectors_.lower_bound(first);
             it != sectors_.end() && it->first < first + count; ++it)
            std::memcpy(data.data() + (it->first - first) * SECTOR_SIZE, it->second.data(),
                        SECTOR_SIZE);
        return data;
    }
    void writeData(std::uint64_t first, ByteView data) override {
        if (!safe_)
            throw WriteRefused("MemoryDisk: not validated");
        // Rounds up, so SECTOR_SIZE + 1 bytes touch two sectors, and the range check covers the
        // partial one before anything is stored.
        const std::uint64_t count = (data.size() + SECTOR_SIZE - 1) / SECTOR_SIZE;
        check(first, count);
        for (std::uint64_t i = 0; i < count; ++i) {
            Bytes& sector = sectors_[first + i];
            // Fills a new sector with zeros and leaves a stored one as it is, so a short last
            // piece replaces only the sector's first n bytes.
            sector.resize(SECTOR_SIZE, 0);
            const std::size_t n = std::min<std::size_t>(SECTOR_SIZE, data.size() - i * SECTOR_SIZE);
            std::memcpy(sector.data(), data.data() + i * SECTOR_SIZE, n);
        }
    }
    void setSafeToWrite(bool safe) override { safe_ = safe; }
    bool SafeToWrite() const override { return safe_; }
    void flush() override {}
    void closeDisk() override {}
    std::uint64_t getSize() override { return size_; }
    std::string toString() const override { return "MemoryDisk()"; }
    std::string kind() const override { return "MemoryDisk"; }

    // Puts a sector in place beside the disk layer (no validation needed).
    void put(std::uint64_t sector, ByteView data) {
        // The earlier state comes back after the write, so a test can place data and still find
        // the disk refusing writes.
        const bool was = safe_;
        safe_ = true;
        writeData(sector, data);
        safe_ = was;
    }
    const std::map<std::uint64_t, Bytes>& sectors() const { return sectors_; }

  private:
    void check(std::uint64_t first, std::uint64_t count) const {
        const std::uint64_t sectors = size_ / SECTOR_SIZE;
        // Testing first on its own keeps the subtraction from wrapping, and first + count is never
        // formed, so huge values cannot overflow. With 100 sectors, 98 + 2 passes and 98 + 3
        // throws.
        if (first > sectors || count > sectors - first)
            throw DiskIOError("MemoryDisk: sectors " + std::to_string(first) + " + " +
                              std::to_string(count) + " lie past its end");
    }

    std::uint64_t size_;
    // Writes are refused until setSafeToWrite(true) is called.
    bool safe_ = false;
    std::map<std::uint64_t, Bytes> sectors_;
};
