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

const Bytes& blockOf(const CardBlocks& blocks, const Member& m) {
    if (m.kind == Member::Kind::SuperBlock)
        return blocks.superBlock;
    if (m.kind == Member::Kind::SlotTable)
        return blocks.slotTable;
    return blocks.headers.at(static_cast<std::size_t>(m.preset));
}

// A layer read from the card in chunks, each handed on; its SHA-256.
template <class Each> std::string hashLayer(LooperDisk& card, const Member& m, Each each) {
    Sha256 hash;
    for (std::uint64_t at = 0; at < m.sectors; at += CHUNK_SECTORS) {
        const Bytes chunk =
            card.readRawSectors(m.firstSector + at, std::min(CHUNK_SECTORS, m.sectors - at));
        hash.update(chunk);
        each(chunk, at);
    }
    return hash.hexDigest();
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

// Hashes the listed members, then writes the manifest, every member and the sums.
void writeMembers(LooperDisk& card, const CardBlocks& blocks, BackupManifest& manifest,
                  const std::string& file, std::time_t now, int compressionLevel,
                  BackupProgress& progress) {
    // The manifest comes first, so a reader knows every piece before it reads one: the audio
    // is hashed in a first pass over the card and hashed again as it is written.
    std::uint64_t total = 0;
    for (Member& m : manifest.members) {
        total += m.sectors;
        if (m.kind != Member::Kind::Layer)
            m.sha256 = Sha256::of(blockOf(blocks, m));
    }
    progress.start("Reading the card", total);
    std::uint64_t done = 0;
    for (Member& m : manifest.members) {
        if (m.kind == Member::Kind::Layer)
            m.sha256 = hashLayer(card, m, [&](const Bytes&, std::uint64_t at) {
                Interruption::stopIfRequested("no backup was written");
                progress.advance(done + at);
            });
        done += m.sectors;
        progress.advance(done);
    }
    ArchiveWriter out(file, now, compressionLevel);
    const std::string json = manifestToJson(manifest);
    writeText(out, MANIFEST_NAME, json);
    progress.start("Backing up", total);
    done = 0;
    for (const Member& m : manifest.members) {
        Interruption::stopIfRequested("no backup was written");
        out.beginFile(m.name(), m.sectors * SECTOR_SIZE);
        if (m.kind != Member::Kind::Layer) {
            // The very bytes the plan was made from.
            out.write(blockOf(blocks, m));
        } else if (hashLayer(card, m, [&](const Bytes& chunk, std::uint64_t at) {
                       Interruption::stopIfRequested("no backup was written");
                       out.write(chunk);
                       progress.advance(done + at);
                   }) != m.sha256) {
            throw BackupError("The card changed while it was backed up: the " + m.label() +
                              " read differently the second time");
        }
        done += m.sectors;
        progress.advance(done);
    }
    writeText(out, SUMS_NAME, sha256Sums(manifest, Sha256::of(asBytes(json))));
    Interruption::stopIfRequested("no backup was written");
    out.commit();
    progress.finish();
}

} // namespace

BackupResult writeBackup(LooperDisk& card, const std::string& file, const std::string& tool,
                         BackupProgress& progress) {
    const CardBlocks blocks = readCardBlocks(card);
    BackupPlan plan = planBackup(blocks, card.OurDisk().getSize());
    const std::time_t now = timeNow();
    BackupResult result{{tool, isoTime(now), plan.geometry, std::move(plan.members)},
                        std::move(plan.warnings)};
    writeMembers(card, blocks, result.manifest, file, now, 6, progress);
    return result;
}

BackupManifest writeSnapshot(LooperDisk& card, const std::string& file, const std::string& tool,
                             const std::vector<int>& presets, const std::vector<Member>& layers,
                             BackupProgress& progress) {
    const CardBlocks blocks = readCardBlocks(card);
    const std::time_t now = timeNow();
    BackupManifest manifest{tool, isoTime(now), {}, {}};
    manifest.geometry.cardBytes = card.OurDisk().getSize();
    manifest.geometry.slots = slotEntriesOf(blocks.slotTable);
    Member superBlock;
    superBlock.firstSector = SECTOR_SUPERBLOCK_OFFSET;
    superBlock.sectors = 1;
    Member slotTable = superBlock;
    slotTable.kind = Member::Kind::SlotTable;
    slotTable.firstSector = SECTOR_SLOT_INFO_OFFSET;
    manifest.members = {superBlock, slotTable};
    // In a backup's order: each preset's header, then its layers.
    for (int preset : presets) {
        if (preset < 0 || static_cast<std::size_t>(preset) >= manifest.geometry.slots.size())
            throw BackupError("The card has no preset " + std::to_string(preset));
        Member header = superBlock;
        header.kind = Member::Kind::SlotHeader;
        header.preset = preset;
        header.firstSector = manifest.geometry.slots[static_cast<std::size_t>(preset)].firstSector;
        manifest.members.push_back(header);
        for (const Member& layer : layers)
            if (layer.preset == preset && layer.kind == Member::Kind::Layer && layer.sectors > 0)
                manifest.members.push_back(layer);
    }
    writeMembers(card, blocks, manifest, file, now, 1, progress);
    return manifest;
}
