// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/DiskObject.h"

#include <memory>
#include <string>

// A disk that passes every call to another one, owned or not. The tests' disks derive from it
// and override only the calls they watch, change or fail.
class WrappedDisk : public DiskObject {
  public:
    explicit WrappedDisk(std::unique_ptr<DiskObject> owned)
        : owned_(std::move(owned)), inner_(*owned_) {}
    explicit WrappedDisk(DiskObject& inner) : inner_(inner) {}

    Bytes readData(std::uint64_t first, std::uint64_t count) override {
        return inner_.readData(first, count);
    }
    void writeData(std::uint64_t first, ByteView data) override { inner_.writeData(first, data); }
    void setSafeToWrite(bool safe) override { inner_.setSafeToWrite(safe); }
    bool SafeToWrite() const override { return inner_.SafeToWrite(); }
    void flush() override { inner_.flush(); }
    void closeDisk() override { inner_.closeDisk(); }
    std::uint64_t getSize() override { return inner_.getSize(); }
    std::string toString() const override { return kind() + "(" + inner_.toString() + ")"; }
    bool tryLockMedium() override { return inner_.tryLockMedium(); }
    void unlockMedium() override { inner_.unlockMedium(); }
    std::optional<MediumStamp> mediumStamp() override { return inner_.mediumStamp(); }
    std::string mediumPath() const override { return inner_.mediumPath(); }

  protected:
    DiskObject& inner() const { return inner_; }

  private:
    std::unique_ptr<DiskObject> owned_;
    DiskObject& inner_;
};
