// SPDX-License-Identifier: GPL-3.0-or-later
// A rescue copy of a damaged card: whatever can be read of the looper partition, unchecked.
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/system/Interruption.h"
#include "backup/BackupArchive.h"
#include "backup/CardBackup.h"

#include <algorithm>
#include <chrono>
#include <utility>

using namespace DiskSectorLayout;

namespace {

constexpr std::uint64_t CHUNK_SECTORS = 2048; // 1 MiB per read

Member piece(Member::Kind kind, int preset, std::uint64_t first, std::uint64_t sectors) {
    Member m;
    m.kind = kind;
    m.preset = preset;
    m.firstSector = first;
    m.sectors = sectors;
    return m;
}

// What the blocks place, whether or not their checksums hold: a damaged table or header still
// names where its slots and layers lie. Each piece is cut to what the partition holds, and a
// layer to its slot as the table gives it, so no piece is read twice over a neighbour.
std::vector<Member> rawPieces(LooperDisk& card, std::uint64_t partitionSectors) {
    std::vector<Member> pieces;
    const auto add = [&](Member m, std::uint64_t end) {
        end = std::min(end, partitionSectors);
        if (m.firstSector >= end)
            return;
        m.sectors = std::min(m.sectors, end - m.firstSector);
        pieces.push_back(m);
    };
    add(piece(Member::Kind::SuperBlock, -1, SECTOR_SUPERBLOCK_OFFSET, 1), partitionSectors);
    add(piece(Member::Kind::SlotTable, -1, SECTOR_SLOT_INFO_OFFSET, 1), partitionSectors);
    if (partitionSectors <= SECTOR_SLOT_INFO_OFFSET)
        return pieces;
    const NamedItems table = decodeSlotsInfoBlock(card.readRawSectors(SECTOR_SLOT_INFO_OFFSET, 1));
    // A damaged table may list slots over one another: the layers of a slot that overlaps an
    // earlier one are left out, so the copy is never larger than the card.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> slots;
    int preset = 0;
    for (const Value& entry : table["Slots"].list()) {
        const auto first = static_cast<std::uint64_t>(entry["FirstSector"].toInt());
        const std::uint64_t end =
            first + static_cast<std::uint64_t>(entry["SizeInMB"].toInt()) * SECTORS_PER_MB;
        const int n = preset++;
        if (first >= partitionSectors)
            continue;
        add(piece(Member::Kind::SlotHeader, n, first, 1), end);
        const bool overlaps = std::any_of(slots.begin(), slots.end(), [&](const auto& slot) {
            return first < slot.second && slot.first < end;
        });
        slots.emplace_back(first, end);
        if (overlaps)
            continue;
        const NamedItems header = parseSlotHeaderBlock(card.readRawSectors(first, 1));
        const std::vector<Layer> layers = layersOfSlotHeader(header);
        for (std::size_t k = 0; k < layers.size(); ++k) {
            Member m = piece(Member::Kind::Layer, n, layers[k].firstSector,
                             layers[k].sizeInMB * SECTORS_PER_MB);
            m.loop = static_cast<int>(k / 3) + 1;
            m.layer = static_cast<int>(k % 3) + 1;
            if (m.firstSector >= first && m.sectors > 0)
                add(m, end);
        }
    }
    return pieces;
}

} // namespace

RawBackupResult writeRawBackup(LooperDisk& card, const std::string& file, const std::string& tool,
                               Progress& progress) {
    const std::uint64_t cardSectors = card.OurDisk().getSize() / SECTOR_SIZE;
    const std::uint64_t partitionSectors =
        cardSectors > PARTITION_START ? cardSectors - PARTITION_START : 0;
    const std::vector<Member> pieces = rawPieces(card, partitionSectors);
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    RawBackupResult result;
    std::uint64_t total = 0;
    for (const Member& m : pieces)
        total += m.sectors;

    ArchiveWriter out(file, now);
    const std::string json =
        rawManifestToJson(tool, isoTime(now), card.OurDisk().getSize(), pieces);
    out.beginFile(MANIFEST_NAME, json.size());
    out.write(asBytes(json));
    progress.start({}, "Copying what the card holds", 0, total);
    std::uint64_t done = 0;
    for (const Member& m : pieces) {
        out.beginFile(m.name(), m.sectors * SECTOR_SIZE);
        for (std::uint64_t at = 0; at < m.sectors; at += CHUNK_SECTORS) {
            Interruption::stopIfRequested("no backup was written");
            out.write(
                card.readRawSectors(m.firstSector + at, std::min(CHUNK_SECTORS, m.sectors - at)));
            progress.setValue(done + at);
        }
        done += m.sectors;
        result.bytes += m.sectors * SECTOR_SIZE;
        ++result.pieces;
    }
    Interruption::stopIfRequested("no backup was written");
    out.commit();
    progress.finish();
    return result;
}
