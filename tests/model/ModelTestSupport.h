// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/NamedItems.h"
#include "model/LooperHW.h"
#include "tests/DiskIO/CardImage.h"
#include "tests/DiskIO/ToldMessages.h"
#include "tests/DiskIO/WrappedDisk.h"

#include <cstdint>
#include <memory>
#include <optional>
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
    // Only the writes to this partition-relative sector fail (when failWrites is not set).
    std::optional<std::uint64_t> failWritesAt;

    // Writes that landed on a partition-relative sector.
    int countAt(std::uint64_t partitionSector) const;
    void clear() {
        sectors.clear();
        flushes.clear();
    }
};

// A disk object around a real disk that logs its writes.
class CountingDisk : public WrappedDisk {
  public:
    CountingDisk(std::unique_ptr<DiskObject> inner, std::shared_ptr<WriteLog> log)
        : WrappedDisk(std::move(inner)), log_(std::move(log)) {}

    void writeData(std::uint64_t firstSector, ByteView data) override;
    void flush() override;
    std::string kind() const override { return "CountingDisk"; }

  private:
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
                                     Progress* progress = nullptr);

// Receives the model's popups while it lives.
class PopupRecorder {
  public:
    PopupRecorder();
    ~PopupRecorder();
    std::vector<std::pair<std::string, std::string>> popups;

  private:
    ToldMessages told_;
};
