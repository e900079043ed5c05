// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/DiskErrors.h"
#include "tests/DiskIO/WrappedDisk.h"

#include <optional>
#include <string>

// Which operation of an I/O sequence fails: reads, writes and flushes are counted together,
// from 0, while armed.
struct Faults {
    bool armed = false;
    std::optional<int> failAt;
    int count = 0;
    bool hit = false;
};

// Passes every call to a disk it does not own and fails the chosen read, write or flush with a
// DiskIOError, as a card pulled out or a failing device would. A failed write writes nothing.
class FaultyDisk : public WrappedDisk {
  public:
    FaultyDisk(DiskObject& inner, Faults& faults) : WrappedDisk(inner), faults_(faults) {}

    Bytes readData(std::uint64_t first, std::uint64_t count) override {
        step("read", first);
        return WrappedDisk::readData(first, count);
    }
    void writeData(std::uint64_t first, ByteView data) override {
        step("write", first);
        WrappedDisk::writeData(first, data);
    }
    void flush() override {
        step("flush", 0);
        WrappedDisk::flush();
    }
    std::string kind() const override { return "FaultyDisk"; }

  private:
    void step(const char* what, std::uint64_t sector) {
        if (!faults_.armed)
            return;
        const int n = faults_.count++;
        if (faults_.failAt && n == *faults_.failAt) {
            faults_.hit = true;
            throw DiskIOError(std::string("Injected failure of ") + what + " " + std::to_string(n) +
                              " (sector " + std::to_string(sector) + ")");
        }
    }

    Faults& faults_;
};
