// Backing a card up into one file.
#include "DiskIO/format/LooperDisk.h"
#include "backup/BackupArchive.h"
#include "backup/CardBackup.h"
#include "backup/Sha256.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace {

constexpr std::uint64_t CHUNK_SECTORS = 2048; // 1 MiB per read

std::string isoTime(std::time_t t) {
    std::tm utc{};
#if defined(_WIN32)
    ::gmtime_s(&utc, &t);
#else
    ::gmtime_r(&t, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

const Bytes& blockOf(const CardBlocks& blocks, const Member& m) {
    if (m.kind == Member::Kind::SuperBlock)
        return blocks.superBlock;
    if (m.kind == Member::Kind::SlotTable)
        return blocks.slotTable;
    return blocks.headers.at(static_cast<std::size_t>(m.preset));
}

void writeText(ArchiveWriter& out, const char* name, const std::string& text) {
    out.beginFile(name, text.size());
    out.write(asBytes(text));
}

} // namespace

BackupResult writeBackup(LooperDisk& card, const std::string& file, const std::string& tool,
                         BackupProgress& progress) {
    const CardBlocks blocks = readCardBlocks(card);
    BackupPlan plan = planBackup(blocks, card.OurDisk().getSize());
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    BackupResult result{{tool, isoTime(now), plan.geometry, std::move(plan.members)},
                        std::move(plan.warnings)};
    BackupManifest& manifest = result.manifest;

    std::uint64_t total = 0;
    for (const Member& m : manifest.members)
        total += m.sectors;
    ArchiveWriter out(file, now);
    progress.start("Backing up", total);
    std::uint64_t done = 0;
    for (Member& m : manifest.members) {
        out.beginFile(m.name(), m.sectors * SECTOR_SIZE);
        Sha256 hash;
        if (m.kind != Member::Kind::Layer) {
            // The very bytes the plan was made from.
            const Bytes& block = blockOf(blocks, m);
            hash.update(block);
            out.write(block);
        } else {
            for (std::uint64_t at = 0; at < m.sectors; at += CHUNK_SECTORS) {
                const Bytes chunk = card.readRawSectors(m.firstSector + at,
                                                        std::min(CHUNK_SECTORS, m.sectors - at));
                hash.update(chunk);
                out.write(chunk);
                progress.advance(done + at);
            }
        }
        m.sha256 = hash.hexDigest();
        done += m.sectors;
        progress.advance(done);
    }
    const std::string json = manifestToJson(manifest);
    writeText(out, MANIFEST_NAME, json);
    writeText(out, SUMS_NAME, sha256Sums(manifest, Sha256::of(asBytes(json))));
    out.commit();
    progress.finish();
    return result;
}
