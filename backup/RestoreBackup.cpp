// SPDX-License-Identifier: GPL-3.0-or-later
// Comparing a card with a backup, and restoring a backup onto a card.
#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "DiskIO/system/Interruption.h"
#include "backup/BackupArchive.h"
#include "backup/CardBackup.h"
#include "backup/Sha256.h"

#include <algorithm>
#include <optional>

namespace {

constexpr std::uint64_t CHUNK_SECTORS = 2048;

std::vector<SlotEntry> cardSlots(LooperDisk& card) {
    try {
        return slotEntriesOf(card.readRawSectors(SECTOR_SLOT_INFO_OFFSET, 1));
    } catch (const ChecksumException& e) {
        throw BackupError(std::string("its slot table is damaged: ") + e.what());
    }
}

// How the card's layout differs from the backup's where the scope needs them equal.
std::optional<std::string> layoutDifference(const std::vector<SlotEntry>& backup,
                                            const std::vector<SlotEntry>& card,
                                            RestoreScope scope) {
    if (!scope.preset)
        return slotTableDifference(backup, card);
    const auto n = static_cast<std::size_t>(*scope.preset);
    if (n >= backup.size())
        return "the backup has no preset " + std::to_string(n);
    if (n >= card.size())
        return "the card has no preset " + std::to_string(n);
    return slotTableDifference({backup[n]}, {card[n]});
}

std::uint64_t totalSectors(const BackupManifest& manifest, RestoreScope scope) {
    std::uint64_t total = 0;
    for (const Member& m : manifest.members)
        if (scope.includes(m))
            total += m.sectors;
    return total;
}

} // namespace

void checkTarget(LooperDisk& card, const CheckedBackup& backup, RestoreScope scope) {
    const BackupManifest& manifest = backup.manifest;
    if (scope.preset && (*scope.preset < 0 ||
                         *scope.preset >= static_cast<int>(manifest.geometry.slotEntries.size())))
        throw BackupError("the backup holds no preset " + std::to_string(*scope.preset) +
                          (manifest.geometry.slotEntries.empty()
                               ? std::string("; it holds no preset at all")
                               : "; it has presets 0 to " +
                                     std::to_string(manifest.geometry.slotEntries.size() - 1)));
    if (auto difference = layoutDifference(manifest.geometry.slotEntries, cardSlots(card), scope))
        throw BackupError("it has another slot layout than the backup: " + *difference);
    const std::uint64_t cardSectors = card.OurDisk().getSize() / SECTOR_SIZE;
    for (const Member& m : manifest.members)
        if (scope.includes(m) && PARTITION_START + m.firstSector + m.sectors > cardSectors)
            throw BackupError("it is too small for the " + m.label() + " of the backup");
}

std::vector<std::string> compareCard(LooperDisk& card, const CheckedBackup& backup,
                                     RestoreScope scope, Progress& progress,
                                     std::vector<Member>* hashed) {
    std::vector<SlotEntry> slots;
    try {
        slots = cardSlots(card);
    } catch (const BackupError& e) {
        return {std::string("slot table: ") + e.what()};
    }
    if (auto difference = layoutDifference(backup.manifest.geometry.slotEntries, slots, scope))
        return {"slot layout differs: " + *difference};
    std::vector<std::string> differences;
    progress.start({}, "Comparing", 0, totalSectors(backup.manifest, scope));
    std::uint64_t done = 0;
    for (const Member& m : backup.manifest.members) {
        if (!scope.includes(m))
            continue;
        Sha256 hash;
        for (std::uint64_t at = 0; at < m.sectors; at += CHUNK_SECTORS) {
            hash.update(
                card.readRawSectors(m.firstSector + at, std::min(CHUNK_SECTORS, m.sectors - at)));
            progress.setValue(done + at);
        }
        const std::string onCard = hash.hexDigest();
        if (onCard != m.sha256)
            differences.push_back(m.label() + " differs");
        if (hashed) {
            hashed->push_back(m);
            hashed->back().sha256 = onCard;
        }
        done += m.sectors;
        progress.setValue(done);
    }
    progress.finish();
    return differences;
}

namespace {

// One write of a restore: a block the check kept, or a layer read from the private copy.
struct RestoreStep {
    std::uint64_t firstSector;
    const Bytes* block = nullptr;
    const Member* layer = nullptr;
    std::optional<int> slot; // the slot whose header the block is
};

// A header and the superblock go through the card's own writers, which check each block (its
// checksum, where it lies) before it goes on, as it is, byte for byte; the slot table goes on
// as it is, checkTarget having found the card's table to place the slots as the backup's.
void writeBlock(LooperDisk& card, const RestoreStep& step) {
    if (step.slot)
        card.writeSlotHeaderSector(*step.slot, *step.block, false);
    else if (step.firstSector == SECTOR_SUPERBLOCK_OFFSET)
        card.writeSuperBlockSector(*step.block, false);
    else
        card.writeRawSectors(step.firstSector, *step.block);
}

// Every write, in order, settled before the first: for each slot its audio, then its header;
// for the whole card the slot table and the superblock last.
std::vector<RestoreStep> restoreSteps(const CheckedBackup& backup, RestoreScope scope) {
    const BackupManifest& manifest = backup.manifest;
    const std::size_t slots = manifest.geometry.slotEntries.size();
    if (backup.blocks.headers.size() != slots || !backup.copy)
        throw BackupError("The backup " + backup.path + " was not checked through");
    std::vector<RestoreStep> steps;
    std::size_t nextHeader = 0;
    auto headersBefore = [&](std::size_t preset) {
        for (; nextHeader < std::min(preset, slots); ++nextHeader)
            // A snapshot holds the headers of some presets only.
            if ((!scope.preset || static_cast<std::size_t>(*scope.preset) == nextHeader) &&
                !backup.blocks.headers[nextHeader].empty())
                steps.push_back({manifest.geometry.slotEntries[nextHeader].firstSector,
                                 &backup.blocks.headers[nextHeader], nullptr,
                                 static_cast<int>(nextHeader)});
    };
    for (const Member& m : manifest.members) {
        if (m.kind != Member::Kind::Layer || !scope.includes(m))
            continue;
        if (m.preset < 0 || static_cast<std::size_t>(m.preset) >= slots)
            throw BackupError("The backup " + backup.path + " places audio outside its slots");
        headersBefore(static_cast<std::size_t>(m.preset));
        steps.push_back({m.firstSector, nullptr, &m, std::nullopt});
    }
    headersBefore(slots);
    if (!scope.preset) {
        steps.push_back({SECTOR_SLOT_INFO_OFFSET, &backup.blocks.slotTable, nullptr, std::nullopt});
        steps.push_back(
            {SECTOR_SUPERBLOCK_OFFSET, &backup.blocks.superBlock, nullptr, std::nullopt});
    }
    return steps;
}

} // namespace

void restoreBackup(LooperDisk& card, const CheckedBackup& backup, RestoreScope scope,
                   Progress& progress) {
    const std::vector<RestoreStep> steps = restoreSteps(backup, scope);
    // Only the private copy is read: every hash in it was checked before this point, and no
    // other process can open it, so its members are not hashed again here; the read-back after
    // the restore (compareCard) hashes what reached the card.
    ArchiveReader in(*backup.copy, backup.path);
    const auto changed = [&] {
        return BackupError("The private copy of the backup " + backup.path +
                           " no longer reads as it was checked");
    };
    auto seek = [&](const Member& m) {
        while (auto entry = in.next()) {
            if (entry->name == m.name())
                return;
            in.skip();
        }
        throw changed();
    };

    progress.start({}, "Restoring", 0, totalSectors(backup.manifest, scope));
    std::uint64_t done = 0;
    Bytes buffer(CHUNK_SECTORS * SECTOR_SIZE);
    // Stopped only between whole writes, the card holds whole, checksum-valid blocks, each
    // header over audio at least as new as itself; running the restore again completes it.
    const char* left = "the card holds whole blocks, partly restored; run the restore again to "
                       "complete it";
    for (const RestoreStep& step : steps) {
        if (step.block) {
            Interruption::stopIfRequested(left);
            if (!scope.onlyChanges || card.readRawSectors(step.firstSector, 1) != *step.block)
                writeBlock(card, step);
            continue;
        }
        const Member& m = *step.layer;
        seek(m);
        for (std::uint64_t at = 0; at < m.sectors; at += CHUNK_SECTORS) {
            const std::size_t bytes = std::min(CHUNK_SECTORS, m.sectors - at) * SECTOR_SIZE;
            if (in.read(buffer.data(), bytes) != bytes)
                throw changed();
            Interruption::stopIfRequested(left);
            const ByteView chunk(buffer.data(), bytes);
            if (!scope.onlyChanges ||
                !std::ranges::equal(card.readRawSectors(m.firstSector + at, bytes / SECTOR_SIZE),
                                    chunk))
                card.writeRawSectors(m.firstSector + at, chunk);
            progress.setValue(done + at);
        }
        done += m.sectors;
        progress.setValue(done);
    }
    card.flush();
    progress.finish();
}
