// SPDX-License-Identifier: GPL-3.0-or-later
// Backing a card up into one file.
#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "DiskIO/system/Interruption.h"
#include "backup/BackupArchive.h"
#include "backup/CardBackup.h"
#include "backup/Sha256.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace {

constexpr std::uint64_t CHUNK_SECTORS = 2048; // 1 MiB per read
constexpr ArchiveWriter::Options BACKUP_FILE{6, 0};
// Written before a change the user waits for: quickly, at the lowest level, on this thread
// (zstd's own threads would add 10 to 20 MiB of buffers to every change, for little at a card's
// speed, where the reading is what takes the time).
constexpr ArchiveWriter::Options SNAPSHOT_FILE{1, 0};

const Bytes& blockOf(const CardBlocks& blocks, const Member& m) {
    if (m.kind == Member::Kind::SuperBlock)
        return blocks.superBlock;
    if (m.kind == Member::Kind::SlotTable)
        return blocks.slotTable;
    return blocks.headers.at(static_cast<std::size_t>(m.preset));
}

// A layer read from the card in chunks, each handed on with the sector it starts at.
template <class Each> void readLayer(LooperDisk& card, const Member& m, Each each) {
    for (std::uint64_t at = 0; at < m.sectors; at += CHUNK_SECTORS)
        each(card.readRawSectors(m.firstSector + at, std::min(CHUNK_SECTORS, m.sectors - at)), at);
}

void writeText(ArchiveWriter& out, const char* name, const std::string& text) {
    out.beginFile(name, text.size());
    out.write(asBytes(text));
}

} // namespace

namespace {

std::time_t timeNow() {
    return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
}

// Writes the manifest, every member and the sums, reading each layer from the card once: it
// is hashed as it is written, and the manifest, which lists every hash, goes last into room
// kept for it at the start of the file, where a reader still finds it before any piece.
void writeMembers(LooperDisk& card, const CardBlocks& blocks, BackupManifest& manifest,
                  const std::string& file, std::time_t now, ArchiveWriter::Options options,
                  Progress& progress) {
    std::uint64_t total = 0;
    bool audio = false;
    for (Member& m : manifest.members) {
        total += m.sectors;
        audio = audio || m.kind == Member::Kind::Layer;
        // Each hash as long as a SHA-256's, so that the manifest's room is known beforehand.
        m.sha256 =
            m.kind == Member::Kind::Layer ? std::string(64, '0') : Sha256::of(blockOf(blocks, m));
    }
    // Blocks alone (a setting's snapshot) are hashed already: their manifest goes first as is.
    if (audio)
        options.firstEntryRoom = ArchiveWriter::roomFor(manifestToJson(manifest).size());
    ArchiveWriter out(file, now, options);
    if (!audio)
        writeText(out, MANIFEST_NAME, manifestToJson(manifest));
    progress.start({}, "Backing up", 0, total);
    std::uint64_t done = 0;
    for (Member& m : manifest.members) {
        Interruption::stopIfRequested("no backup was written");
        out.beginFile(m.name(), m.sectors * SECTOR_SIZE);
        if (m.kind != Member::Kind::Layer) {
            // The very bytes the plan was made from.
            out.write(blockOf(blocks, m));
        } else {
            Sha256 hash;
            readLayer(card, m, [&](const Bytes& chunk, std::uint64_t at) {
                Interruption::stopIfRequested("no backup was written");
                hash.update(chunk);
                out.write(chunk);
                progress.setValue(done + at);
            });
            m.sha256 = hash.hexDigest();
        }
        done += m.sectors;
        progress.setValue(done);
    }
    const std::string json = manifestToJson(manifest);
    writeText(out, SUMS_NAME, sha256Sums(manifest, Sha256::of(asBytes(json))));
    if (audio)
        out.writeFirst(MANIFEST_NAME, asBytes(json));
    Interruption::stopIfRequested("no backup was written");
    out.commit();
    progress.finish();
}

} // namespace

BackupResult writeBackup(LooperDisk& card, const std::string& file, const std::string& tool,
                         Progress& progress) {
    const CardBlocks blocks = readCardBlocks(card);
    BackupPlan plan = planBackup(blocks, card.OurDisk().getSize());
    const std::time_t now = timeNow();
    BackupResult result{{tool, isoTime(now), plan.geometry, std::move(plan.members)},
                        std::move(plan.warnings)};
    writeMembers(card, blocks, result.manifest, file, now, BACKUP_FILE, progress);
    return result;
}

BackupManifest writeSnapshot(LooperDisk& card, const std::string& file, const std::string& tool,
                             const std::vector<int>& presets, const std::vector<Member>& layers,
                             Progress& progress) {
    const CardBlocks blocks = readCardBlocks(card);
    const std::time_t now = timeNow();
    BackupManifest manifest{tool, isoTime(now), {}, {}};
    manifest.geometry.cardBytes = card.OurDisk().getSize();
    manifest.geometry.slotEntries = slotEntriesOf(blocks.slotTable);
    Member superBlock;
    superBlock.firstSector = SECTOR_SUPERBLOCK_OFFSET;
    superBlock.sectors = 1;
    Member slotTable = superBlock;
    slotTable.kind = Member::Kind::SlotTable;
    slotTable.firstSector = SECTOR_SLOT_INFO_OFFSET;
    manifest.members = {superBlock, slotTable};
    // In a backup's order: each preset's header, then its layers.
    for (int preset : presets) {
        if (preset < 0 || static_cast<std::size_t>(preset) >= manifest.geometry.slotEntries.size())
            throw BackupError("The card has no preset " + std::to_string(preset));
        Member header = superBlock;
        header.kind = Member::Kind::SlotHeader;
        header.preset = preset;
        header.firstSector =
            manifest.geometry.slotEntries[static_cast<std::size_t>(preset)].firstSector;
        manifest.members.push_back(header);
        for (const Member& layer : layers)
            if (layer.preset == preset && layer.kind == Member::Kind::Layer && layer.sectors > 0)
                manifest.members.push_back(layer);
    }
    writeMembers(card, blocks, manifest, file, now, SNAPSHOT_FILE, progress);
    return manifest;
}
