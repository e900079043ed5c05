// Reading a backup file through before anything is done with it.
#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "backup/BackupArchive.h"
#include "backup/CardBackup.h"
#include "backup/Sha256.h"

#include <map>

namespace {

constexpr std::size_t CHUNK_BYTES = 1 << 20;
constexpr std::uint64_t MAX_TEXT_BYTES = 16 << 20; // far above any manifest of 62 slots

struct SeenMember {
    std::string name;
    std::uint64_t size;
    std::string sha256;
};

// Everything in the file, hashed; the manifest, the sums and the one-sector members kept.
struct ReadThrough {
    std::vector<SeenMember> members;
    std::map<std::string, Bytes> blocks;
    std::optional<std::string> manifest;
    std::optional<std::string> sums;
    std::shared_ptr<PrivateCopy> copy;
};

ReadThrough readThrough(const std::string& file, BackupProgress& progress) {
    ReadThrough seen;
    seen.copy = std::make_shared<PrivateCopy>();
    ArchiveReader in(file, seen.copy.get());
    progress.start("Checking the backup", in.fileSize());
    Bytes buffer(CHUNK_BYTES);
    while (auto entry = in.next()) {
        if (seen.sums)
            throw BackupError("holds " + entry->name + " after " + SUMS_NAME);
        const bool text = entry->name == MANIFEST_NAME || entry->name == SUMS_NAME;
        if (text && entry->size > MAX_TEXT_BYTES)
            throw BackupError("its " + entry->name + " is far too large");
        Sha256 hash;
        std::string content;
        std::uint64_t size = 0;
        while (std::size_t got = in.read(buffer.data(), buffer.size())) {
            const ByteView piece(buffer.data(), got);
            hash.update(piece);
            if (text || entry->size == SECTOR_SIZE)
                content += asString(piece);
            size += got;
            progress.advance(in.compressedBytesRead());
        }
        if (size != entry->size)
            throw BackupError(entry->name + " is cut short");
        if (entry->name == MANIFEST_NAME)
            seen.manifest = std::move(content);
        else if (entry->name == SUMS_NAME)
            seen.sums = std::move(content);
        else if (seen.manifest)
            throw BackupError("holds " + entry->name + " after " + MANIFEST_NAME);
        else {
            if (size == SECTOR_SIZE)
                seen.blocks[entry->name] = Bytes(content.begin(), content.end());
            seen.members.push_back({entry->name, size, hash.hexDigest()});
        }
    }
    progress.finish();
    if (!seen.manifest || !seen.sums)
        throw BackupError("it ends before its " +
                          std::string(seen.manifest ? SUMS_NAME : MANIFEST_NAME) + " (cut short?)");
    return seen;
}

void checkMembers(const ReadThrough& seen, const BackupManifest& manifest) {
    if (seen.members.size() != manifest.members.size())
        throw BackupError("it holds " + std::to_string(seen.members.size()) +
                          " pieces, its manifest lists " + std::to_string(manifest.members.size()));
    for (std::size_t i = 0; i < seen.members.size(); ++i) {
        const SeenMember& s = seen.members[i];
        const Member& m = manifest.members[i];
        if (s.name != m.name())
            throw BackupError("it holds " + s.name + " where its manifest lists " + m.name());
        if (s.size != m.sectors * SECTOR_SIZE || s.sha256 != m.sha256)
            throw BackupError(s.name + " does not match its SHA-256 in the manifest");
    }
    if (*seen.sums != sha256Sums(manifest, Sha256::of(asBytes(*seen.manifest))))
        throw BackupError(std::string(MANIFEST_NAME) + " does not match " + SUMS_NAME);
}

// The blocks the backup would write, checked as the card would check them.
CardBlocks blocksOf(const ReadThrough& seen, const BackupManifest& manifest) {
    CardBlocks blocks;
    for (const Member& m : manifest.members) {
        if (m.kind == Member::Kind::Layer)
            continue;
        if (m.sectors != 1)
            throw BackupError("its manifest gives the " + m.label() + " more than one sector");
        const Bytes& block = seen.blocks.at(m.name());
        if (m.kind == Member::Kind::SuperBlock)
            blocks.superBlock = block;
        else if (m.kind == Member::Kind::SlotTable)
            blocks.slotTable = block;
        else if (m.preset == static_cast<int>(blocks.headers.size()))
            blocks.headers.push_back(block);
    }
    const NamedItems superBlock = DiskSectorLayout::parseSuperBlock(blocks.superBlock);
    if (superBlockFault(superBlock))
        throw BackupError("its superblock is not that of a looper card of format version 6");
    // A restore writes a header for every slot its slot table lists: each must be there.
    const std::size_t slots = slotEntriesOf(blocks.slotTable).size();
    if (blocks.headers.size() < slots)
        throw BackupError("its slot table lists preset " + std::to_string(blocks.headers.size()) +
                          ", it holds no header for it");
    if (blocks.headers.size() > slots)
        throw BackupError("it holds headers of " + std::to_string(blocks.headers.size()) +
                          " presets, its slot table lists " + std::to_string(slots));
    return blocks;
}

// The placement of every piece follows from the backup's own slot table and headers; a manifest
// that places anything elsewhere is refused.
void checkPlacement(const CardBlocks& blocks, const BackupManifest& manifest) {
    if (auto difference =
            slotTableDifference(manifest.geometry.slots, slotEntriesOf(blocks.slotTable)))
        throw BackupError("its manifest and its slot table disagree: " + *difference);
    const BackupPlan plan = planBackup(blocks, manifest.geometry.cardBytes);
    bool same = plan.members.size() == manifest.members.size();
    for (std::size_t i = 0; same && i < plan.members.size(); ++i)
        same = plan.members[i].samePlace(manifest.members[i]);
    if (!same)
        throw BackupError("its manifest places audio where its slot headers do not");
}

} // namespace

CheckedBackup checkBackup(const std::string& file, BackupProgress& progress) {
    try {
        const ReadThrough seen = readThrough(file, progress);
        CheckedBackup backup{file, parseManifest(*seen.manifest), {}, seen.copy};
        checkMembers(seen, backup.manifest);
        backup.blocks = blocksOf(seen, backup.manifest);
        checkPlacement(backup.blocks, backup.manifest);
        return backup;
    } catch (const BackupError& e) {
        const std::string what = e.what();
        // Errors of the file itself already name it.
        if (what.rfind("The backup ", 0) == 0 || what.rfind("Could not", 0) == 0)
            throw;
        throw BackupError("The backup " + file + " cannot be used: " + what);
    } catch (const LooperException& e) {
        throw BackupError("The backup " + file + " cannot be used: " + e.what());
    }
}
