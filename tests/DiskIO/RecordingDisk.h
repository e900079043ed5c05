// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/DiskObject.h"

#include <memory>
#include <string>
#include <vector>

// Passes every call to a real disk and keeps a log of the sector I/O: "read 131072 1",
// "write 131200 512", "flush".
class RecordingDisk : public DiskObject {
  public:
    explicit RecordingDisk(std::unique_ptr<DiskObject> inner, std::vector<std::string>* log)
        : inner_(std::move(inner)), log_(log) {}

    Bytes readData(std::uint64_t first, std::uint64_t count) override {
        log_->push_back("read " + std::to_string(first) + " " + std::to_string(count));
        return inner_->readData(first, count);
    }
    using DiskObject::writeData;
    void writeData(std::uint64_t first, ByteView data) override {
        log_->push_back("write " + std::to_string(first) + " " + std::to_string(data.size()));
        inner_->writeData(first, data);
    }
    void setSafeToWrite(bool safe) override { inner_->setSafeToWrite(safe); }
    bool SafeToWrite() const override { return inner_->SafeToWrite(); }
    void flush() override {
        log_->push_back("flush");
        inner_->flush();
    }
    void closeDisk() override { inner_->closeDisk(); }
    std::uint64_t getSize() override { return inner_->getSize(); }
    std::string toString() const override { return inner_->toString(); }
    std::string kind() const override { return "RecordingDisk"; }

  private:
    std::unique_ptr<DiskObject> inner_;
    std::vector<std::string>* log_;
};
