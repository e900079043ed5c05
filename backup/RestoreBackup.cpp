// Comparing a card with a backup, and restoring a backup onto a card.
#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "backup/BackupArchive.h"
#include "backup/CardBackup.h"
#include "backup/Sha256.h"

#include <algorithm>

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

const Bytes& headerOf(const CheckedBackup& backup, int preset) {
    return backup.blocks.headers.at(static_cast<std::size_t>(preset));
}

} // namespace

void checkTarget(LooperDisk& card, const CheckedBackup& backup, RestoreScope scope) {
    const BackupManifest& manifest = backup.manifest;
    if (scope.preset &&
        (*scope.preset < 0 || *scope.preset >= static_cast<int>(manifest.geometry.slots.size())))
        throw BackupError("the backup holds no preset " + std::to_string(*scope.preset) +
                          "; it has presets 0 to " +
                          std::to_string(manifest.geometry.slots.size() - 1));
    if (auto difference = layoutDifference(manifest.geometry.slots, cardSlots(card), scope))
        throw BackupError("it has another slot layout than the backup: " + *difference);
    const std::uint64_t cardSectors = card.OurDisk().getSize() / SECTOR_SIZE;
    for (const Member& m : manifest.members)
        if (scope.includes(m) && PARTITION_START + m.firstSector + m.sectors > cardSectors)
            throw BackupError("it is too small for the " + m.label() + " of the backup");
}

std::vector<std::string> compareCard(LooperDisk& card, const CheckedBackup& backup,
                                     RestoreScope scope, BackupProgress& progress) {
    std::vector<SlotEntry> slots;
    try {
        slots = cardSlots(card);
    } catch (const BackupError& e) {
        return {std::string("slot table: ") + e.what()};
    }
    if (auto difference = layoutDifference(backup.manifest.geometry.slots, slots, scope))
        return {"slot layout differs: " + *difference};
    std::vector<std::string> differences;
    progress.start("Comparing", totalSectors(backup.manifest, scope));
    std::uint64_t done = 0;
    for (const Member& m : backup.manifest.members) {
        if (!scope.includes(m))
            continue;
        Sha256 hash;
        for (std::uint64_t at = 0; at < m.sectors; at += CHUNK_SECTORS) {
            hash.update(
                card.readRawSectors(m.firstSector + at, std::min(CHUNK_SECTORS, m.sectors - at)));
            progress.advance(done + at);
        }
        if (hash.hexDigest() != m.sha256)
            differences.push_back(m.label() + " differs");
        done += m.sectors;
        progress.advance(done);
    }
    progress.finish();
    return differences;
}

void restoreBackup(LooperDisk& card, const CheckedBackup& backup, RestoreScope scope,
                   BackupProgress& progress) {
    const BackupManifest& manifest = backup.manifest;
    const int slots = static_cast<int>(manifest.geometry.slots.size());
    int nextHeader = 0;
    // Each slot's header goes after its audio, so a header never names audio not yet there.
    auto writeHeadersBefore = [&](int preset) {
        for (; nextHeader < preset; ++nextHeader)
            if (!scope.preset || *scope.preset == nextHeader)
                card.writeRawSectors(manifest.geometry.slots[nextHeader].firstSector,
                                     headerOf(backup, nextHeader));
    };

    progress.start("Restoring", totalSectors(manifest, scope));
    std::uint64_t done = 0;
    ArchiveReader in(backup.path);
    Bytes buffer(CHUNK_SECTORS * SECTOR_SIZE);
    for (const Member& m : manifest.members) {
        const auto entry = in.next();
        if (!entry || entry->name != m.name())
            throw BackupError("The backup " + backup.path + " changed while it was restored");
        if (m.kind != Member::Kind::Layer || !scope.includes(m))
            continue;
        writeHeadersBefore(m.preset);
        Sha256 hash;
        for (std::uint64_t at = 0; at < m.sectors; at += CHUNK_SECTORS) {
            const std::size_t bytes = std::min(CHUNK_SECTORS, m.sectors - at) * SECTOR_SIZE;
            if (in.read(buffer.data(), bytes) != bytes)
                throw BackupError("The backup " + backup.path + " changed while it was restored");
            const ByteView chunk(buffer.data(), bytes);
            hash.update(chunk);
            card.writeRawSectors(m.firstSector + at, chunk);
            progress.advance(done + at);
        }
        if (hash.hexDigest() != m.sha256)
            throw BackupError("The backup " + backup.path + " changed while it was restored");
        done += m.sectors;
        progress.advance(done);
    }
    writeHeadersBefore(slots);
    if (!scope.preset) {
        card.writeRawSectors(SECTOR_SLOT_INFO_OFFSET, backup.blocks.slotTable);
        card.writeRawSectors(SECTOR_SUPERBLOCK_OFFSET, backup.blocks.superBlock);
    }
    card.flush();
    progress.finish();
}
