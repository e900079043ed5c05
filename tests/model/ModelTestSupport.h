// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/DiskObject.h"
#include "DiskIO/format/NamedItems.h"
#include "model/LooperHW.h"
#include "tests/DiskIO/CardImage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What a CountingDisk saw: the absolute first sector of every write, in order, and for every
// flush the number of writes before it. With failWrites (failFlushes) set every write (flush)
// fails as a disk error would.
struct WriteLog {
    std::vector<std::uint64_t> sectors;
    std::vector<std::size_t> flushes;
    bool failWrites = false;
    bool failFlushes = false;

    // Writes that landed on a partition-relative sector.
    int countAt(std::uint64_t partitionSector) const;
    void clear() {
        sectors.clear();
        flushes.clear();
    }
};

// A disk object around a real disk that logs its writes.
class CountingDisk : public DiskObject {
  public:
    CountingDisk(std::unique_ptr<DiskObject> inner, std::shared_ptr<WriteLog> log)
        : inner_(std::move(inner)), log_(std::move(log)) {}

    Bytes readData(std::uint64_t firstSector, std::uint64_t count) override {
        return inner_->readData(firstSector, count);
    }
    using DiskObject::writeData;
    void writeData(std::uint64_t firstSector, ByteView data) override;
    void setSafeToWrite(bool safe) override { inner_->setSafeToWrite(safe); }
    bool SafeToWrite() const override { return inner_->SafeToWrite(); }
    void flush() override;
    void closeDisk() override { inner_->closeDisk(); }
    std::uint64_t getSize() override { return inner_->getSize(); }
    std::string toString() const override { return "CountingDisk(" + inner_->toString() + ")"; }
    std::string kind() const override { return "CountingDisk"; }

  private:
    std::unique_ptr<DiskObject> inner_;
    std::shared_ptr<WriteLog> log_;
};

// The card's blocks read and written straight on the image file, beside the model.
NamedItems cardSuperBlock(const CardImage& card);
void putSuperBlock(const CardImage& card, const NamedItems& superBlock);
std::uint64_t slotFirstSector(const CardImage& card, int slot);
NamedItems cardSlotHeader(const CardImage& card, int slot);
void putSlotHeader(const CardImage& card, int slot, const NamedItems& header);
// Gives every slot from 1 up a stored name, so that loading writes no default title.
void nameAllSlots(const CardImage& card);
// Sets the superblock's BootOptions word (and BootOptions2 when given).
void putBootOptions(const CardImage& card, std::uint32_t word, std::int64_t word2 = -1);

// A looper model of the card, validated as discovery does, writing through a CountingDisk.
std::unique_ptr<LooperHW> loadLooper(const CardImage& card, std::shared_ptr<WriteLog> log,
                                     const std::string& name = "Quorvale Looper",
                                     LoadProgress* progress = nullptr);

// Receives the model's popups while it lives.
class PopupRecorder {
  public:
    PopupRecorder();
    ~PopupRecorder();
    std::vector<std::pair<std::string, std::string>> popups;
};
