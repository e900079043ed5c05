// SPDX-License-Identifier: GPL-3.0-or-later
// Backing a card up into one file.
#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "DiskIO/system/Interruption.h"
#include "backup/BackupArchive.h"
#include "backup/CardBackup.h"
#include "backup/Fingerprint.h"
#include "backup/Sha256.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>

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

// Hashes the listed members, then writes the manifest, every member and the sums.
// With a spool folder the card is read once: the audio is kept, as it is hashed, in a private
// copy there (unlinked at once, so no one else can open it), and the members are written from
// that copy. Without, the card is read a second time as the members are written.
void writeMembers(LooperDisk& card, const CardBlocks& blocks, BackupManifest& manifest,
                  const std::string& file, std::time_t now, const ArchiveWriter::Options& options,
                  Progress& progress, const std::string& spoolFolder = {}) {
    // The manifest comes first, so a reader knows every piece before it reads one: the audio
    // is hashed in a first pass and read again as it is written. The second reading must agree
    // with the first; a fingerprint tells, at less cost than a second hash.
    std::optional<PrivateCopy> spool;
    if (!spoolFolder.empty())
        spool.emplace(spoolFolder);
    std::vector<std::uint64_t> spooledAt(manifest.members.size(), 0);
    std::uint64_t spooled = 0;
    std::uint64_t total = 0;
    for (Member& m : manifest.members) {
        total += m.sectors;
        if (m.kind != Member::Kind::Layer)
            m.sha256 = Sha256::of(blockOf(blocks, m));
    }
    progress.start({}, "Reading the card", 0, total);
    std::vector<Fingerprint::Key> keys(manifest.members.size());
    std::vector<std::string> fingerprints(manifest.members.size());
    std::uint64_t done = 0;
    for (std::size_t i = 0; i < manifest.members.size(); ++i) {
        Member& m = manifest.members[i];
        if (m.kind == Member::Kind::Layer) {
            keys[i] = Fingerprint::randomKey(); // a key of its own for each piece, as Poly1305 asks
            Sha256 hash;
            Fingerprint fingerprint(keys[i]);
            spooledAt[i] = spooled;
            readLayer(card, m, [&](const Bytes& chunk, std::uint64_t at) {
                Interruption::stopIfRequested("no backup was written");
                hash.update(chunk);
                fingerprint.update(chunk);
                if (spool) {
                    spool->append(chunk.data(), chunk.size());
                    spooled += chunk.size();
                }
                progress.setValue(done + at);
            });
            m.sha256 = hash.hexDigest();
            fingerprints[i] = fingerprint.tag();
        }
        done += m.sectors;
        progress.setValue(done);
    }
    ArchiveWriter out(file, now, options);
    const std::string json = manifestToJson(manifest);
    writeText(out, MANIFEST_NAME, json);
    progress.start({}, "Backing up", 0, total);
    done = 0;
    for (std::size_t i = 0; i < manifest.members.size(); ++i) {
        const Member& m = manifest.members[i];
        Interruption::stopIfRequested("no backup was written");
        out.beginFile(m.name(), m.sectors * SECTOR_SIZE);
        if (m.kind != Member::Kind::Layer) {
            // The very bytes the plan was made from.
            out.write(blockOf(blocks, m));
        } else {
            Fingerprint again(keys[i]);
            const auto each = [&](const Bytes& chunk, std::uint64_t at) {
                Interruption::stopIfRequested("no backup was written");
                again.update(chunk);
                out.write(chunk);
                progress.setValue(done + at);
            };
            if (spool) {
                Bytes chunk;
                for (std::uint64_t at = 0; at < m.sectors; at += CHUNK_SECTORS) {
                    chunk.resize(std::min(CHUNK_SECTORS, m.sectors - at) * SECTOR_SIZE);
                    spool->readAt(spooledAt[i] + at * SECTOR_SIZE, chunk.data(), chunk.size());
                    each(chunk, at);
                }
            } else {
                readLayer(card, m, each);
            }
            if (again.tag() != fingerprints[i])
                throw BackupError("The card changed while it was backed up: the " + m.label() +
                                  " read differently the second time");
        }
        done += m.sectors;
        progress.setValue(done);
    }
    writeText(out, SUMS_NAME, sha256Sums(manifest, Sha256::of(asBytes(json))));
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
    // Read from the card once where the target's folder has room for the audio beside the
    // backup (twice its size, so the backup itself still fits); otherwise read twice.
    std::uint64_t audio = 0;
    for (const Member& m : result.manifest.members)
        if (m.kind == Member::Kind::Layer)
            audio += m.sectors * SECTOR_SIZE;
    std::string folder = std::filesystem::path(file).parent_path().string();
    if (folder.empty())
        folder = ".";
    std::error_code unknown;
    const std::filesystem::space_info room = std::filesystem::space(folder, unknown);
    const bool spool = !unknown && room.available / 2 > audio + (64u << 20);
    writeMembers(card, blocks, result.manifest, file, now, BACKUP_FILE, progress,
                 spool ? folder : std::string());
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
    // Read from the card once: the spool lies beside the snapshot, in the history's own folder;
    // blocks alone (a setting, an erase) need none, being in memory already.
    const std::string folder = std::filesystem::path(file).parent_path().string();
    const bool audio = std::any_of(manifest.members.begin(), manifest.members.end(),
                                   [](const Member& m) { return m.kind == Member::Kind::Layer; });
    writeMembers(card, blocks, manifest, file, now, SNAPSHOT_FILE, progress,
                 !audio           ? std::string()
                 : folder.empty() ? "."
                                  : folder);
    return manifest;
}
