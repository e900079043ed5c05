// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/model/ModelTestSupport.h"

#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "model/ModelPopup.h"

#include <algorithm>
#include <stdexcept>

using namespace DiskSectorLayout;

// Gives the model tests two ways to one card: a looper model whose writes pass through a logging
// disk, and helpers that read and write the image's blocks directly, out of the log's sight.
// loadLooper puts a CountingDisk between the LooperDisk and the card's own disk; the test holds
// the same WriteLog, so it can count writes or switch failures on while the model runs. Sectors
// are logged as absolute numbers but asked for relative to the partition, so countAt adds
// PARTITION_START.
int WriteLog::countAt(std::uint64_t partitionSector) const {
    return static_cast<int>(
        std::count(sectors.begin(), sectors.end(), partitionSector + PARTITION_START));
}

void CountingDisk::writeData(std::uint64_t firstSector, ByteView data) {
    // The throw comes before the logging, so a refused write is not counted. failWritesAt is
    // compared with the first sector of the write alone: a longer write that starts earlier and
    // runs over that sector goes through.
    if (log_->failWrites ||
        (log_->failWritesAt && *log_->failWritesAt + PARTITION_START == firstSector))
        throw DiskIOError("Input/output error writing sector " + std::to_string(firstSector));
    log_->sectors.push_back(firstSector);
    WrappedDisk::writeData(firstSector, data);
}

void CountingDisk::flush() {
    // Recorded before the failure check, so a flush that fails still shows in the log, unlike a
    // failed write.
    log_->flushes.push_back(log_->sectors.size());
    if (log_->failFlushes)
        throw DiskIOError("Input/output error flushing the card");
    WrappedDisk::flush();
}

NamedItems cardSuperBlock(const CardImage& card) {
    return parseSuperBlock(card.readSectors(SECTOR_SUPERBLOCK_OFFSET, 1));
}

void putSuperBlock(const CardImage& card, const NamedItems& superBlock) {
    card.writeSectors(SECTOR_SUPERBLOCK_OFFSET, convertSuperBlockToData(superBlock));
}

std::uint64_t slotFirstSector(const CardImage& card, int slot) {
    const NamedItems table = parseSlotsInfoBlock(card.readSectors(SECTOR_SLOT_INFO_OFFSET, 1));
    return table["Slots"].list().at(slot)["FirstSector"].toInt();
}

NamedItems cardSlotHeader(const CardImage& card, int slot) {
    return parseSlotHeaderBlock(card.readSectors(slotFirstSector(card, slot), 1));
}

void putSlotHeader(const CardImage& card, int slot, const NamedItems& header) {
    card.writeSectors(slotFirstSector(card, slot), convertSlotHeaderToData(header));
}

void nameAllSlots(const CardImage& card) {
    const NamedItems table = parseSlotsInfoBlock(card.readSectors(SECTOR_SLOT_INFO_OFFSET, 1));
    for (int slot = 1; slot < static_cast<int>(table["Slots"].list().size()); ++slot) {
        NamedItems header = cardSlotHeader(card, slot);
        header["SlotName"] = "Song " + std::to_string(slot);
        putSlotHeader(card, slot, header);
    }
}

void putBootOptions(const CardImage& card, std::uint32_t word, std::int64_t word2) {
    NamedItems superBlock = cardSuperBlock(card);
    superBlock["BootOptions"] = word;
    // A negative word2 means "leave BootOptions2 as the card has it"; 0 is a real value and is
    // stored.
    if (word2 >= 0)
        superBlock["BootOptions2"] = word2;
    putSuperBlock(card, superBlock);
}

std::unique_ptr<LooperHW> loadLooper(const CardImage& card, std::shared_ptr<WriteLog> log,
                                     const std::string& name, Progress* progress) {
    auto disk = std::make_unique<LooperDisk>(std::make_unique<CountingDisk>(card.openDisk(), log));
    if (!disk->isFormatted())
        throw std::runtime_error("the test card does not validate");
    return std::make_unique<LooperHW>(name, std::move(disk), progress);
}

PopupRecorder::PopupRecorder()
    : told_([this](const std::string& title, const std::string& text) {
          popups.emplace_back(title, text);
      }) {
    ModelPopup::setMessages(&told_);
}

PopupRecorder::~PopupRecorder() {
    // The receiver is cleared, not put back to an earlier one, so two recorders must not overlap
    // in one test.
    ModelPopup::setMessages(nullptr);
}
