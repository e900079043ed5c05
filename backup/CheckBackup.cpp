// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a backup file through before anything is done with it.
#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "DiskIO/system/AmountText.h"
#include "DiskIO/system/Interruption.h"
#include "backup/BackupArchive.h"
#include "backup/CardBackup.h"
#include "backup/Sha256.h"

#include <filesystem>
#include <map>

namespace {

constexpr std::size_t CHUNK_BYTES = 1 << 20;
constexpr std::uint64_t MAX_TEXT_BYTES = 16 << 20; // far above any manifest of 62 slots
// The superblock, the slot table, a header and six layers per slot, the manifest and the sums.
constexpr std::size_t MAX_ENTRIES = 2 + 7 * SLOT_TABLE_ENTRIES + 2;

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

void checkEntry(const ArchiveReader::Entry& entry) {
    if (!entry.regular)
        throw BackupError("holds " + entry.name + ", which is not an ordinary file");
}

std::string readText(ArchiveReader& in, const ArchiveReader::Entry& entry) {
    if (entry.size > MAX_TEXT_BYTES)
        throw BackupError("its " + entry.name + " is far too large");
    std::string text(entry.size, '\0');
    if (in.read(reinterpret_cast<std::uint8_t*>(text.data()), text.size()) != text.size())
        throw BackupError(entry.name + " is cut short");
    return text;
}

// Sectors past `first` up to `end`, or nothing when the range leaves it; no sum overflows.
bool within(std::uint64_t first, std::uint64_t count, std::uint64_t begin, std::uint64_t end) {
    return first >= begin && first <= end && count <= end - first;
}

// Every piece the manifest names must fit the card and the slot it belongs to, so that no
// member is larger than the geometry allows and reading them all is bounded by the card's size.
void checkGeometry(const BackupManifest& manifest, std::optional<std::uint64_t> cardBytes) {
    const CardGeometry& g = manifest.geometry;
    if (cardBytes && g.cardBytes != *cardBytes)
        throw BackupError("it is of a card of " + sizeText(g.cardBytes) + ", not of " +
                          sizeText(*cardBytes));
    if (g.slotEntries.size() > static_cast<std::size_t>(SLOT_TABLE_ENTRIES) ||
        manifest.members.size() + 2 > MAX_ENTRIES)
        throw BackupError("its manifest lists more than a card holds");
    const std::uint64_t cardSectors = g.cardBytes / SECTOR_SIZE;
    const std::uint64_t partition =
        cardSectors > PARTITION_START ? cardSectors - PARTITION_START : 0;
    for (const Member& m : manifest.members) {
        if (m.sectors == 0 || (m.kind != Member::Kind::Layer && m.sectors != 1) ||
            !within(m.firstSector, m.sectors, 0, partition))
            throw BackupError("its manifest places the " + m.label() + " outside the card");
        if (m.kind != Member::Kind::Layer)
            continue;
        const std::size_t preset = static_cast<std::size_t>(m.preset);
        if (m.preset < 0 || preset >= g.slotEntries.size() ||
            g.slotEntries[preset].sizeInMB > partition / SECTORS_PER_MB ||
            !within(m.firstSector, m.sectors, g.slotEntries[preset].firstSector,
                    g.slotEntries[preset].firstSector +
                        g.slotEntries[preset].sizeInMB * SECTORS_PER_MB))
            throw BackupError("its manifest places the " + m.label() + " outside its slot");
    }
}

// The members in the manifest's order, each refused on its header (name, kind, size) before a
// byte of it is read, and hashed while it streams.
void readMembers(ArchiveReader& in, const BackupManifest& manifest, bool manifestFirst,
                 ReadThrough& seen, Progress& progress) {
    Bytes buffer(CHUNK_BYTES);
    std::size_t next = 0;
    while (auto entry = in.next()) {
        checkEntry(*entry);
        if (seen.sums)
            throw BackupError("holds " + entry->name + " after " + SUMS_NAME);
        if (entry->name == SUMS_NAME) {
            seen.sums = readText(in, *entry);
            continue;
        }
        if (entry->name == MANIFEST_NAME) {
            if (manifestFirst || next != manifest.members.size())
                throw BackupError(std::string("holds a second ") + MANIFEST_NAME);
            in.skip(); // the very bytes read before, from the private copy
            continue;
        }
        if (next >= manifest.members.size() || entry->name != manifest.members[next].name())
            throw BackupError("holds " + entry->name + " where its manifest lists " +
                              (next < manifest.members.size() ? manifest.members[next].name()
                                                              : std::string("nothing")));
        Interruption::stopIfRequested("nothing was written");
        const Member& m = manifest.members[next++];
        if (entry->size != m.sectors * SECTOR_SIZE)
            throw BackupError(entry->name + " is not of the size its manifest gives");
        Sha256 hash;
        Bytes block;
        std::uint64_t size = 0;
        while (std::size_t got = in.read(buffer.data(), buffer.size())) {
            const ByteView piece(buffer.data(), got);
            hash.update(piece);
            if (m.kind != Member::Kind::Layer)
                block.insert(block.end(), piece.begin(), piece.end());
            size += got;
            progress.setValue(in.compressedBytesRead());
        }
        if (size != entry->size)
            throw BackupError(entry->name + " is cut short");
        if (m.kind != Member::Kind::Layer)
            seen.blocks[entry->name] = std::move(block);
        seen.members.push_back({entry->name, size, hash.hexDigest()});
    }
}

// New backups begin with the manifest; older ones end with it, and a first pass finds it,
// skipping member data unhashed. Either way every byte read goes into the private copy, and
// the members are hashed from that copy. Without a copy (a file only verified, never restored
// from) the members are hashed as they are read, from the file.
ReadThrough readThrough(const std::string& file, std::optional<std::uint64_t> cardBytes,
                        Progress& progress, bool keepCopy = true, bool copyBeside = false) {
    ReadThrough seen;
    if (keepCopy && copyBeside)
        seen.copy = std::make_shared<PrivateCopy>(
            std::filesystem::absolute(std::filesystem::path(file)).parent_path().string());
    else if (keepCopy)
        seen.copy = std::make_shared<PrivateCopy>();
    ArchiveReader in(file, seen.copy.get());
    progress.start({}, "Checking the backup", 0, in.fileSize());
    std::optional<ArchiveReader::Entry> entry = in.next();
    if (!entry)
        throw BackupError("it holds nothing");
    const bool manifestFirst = entry->name == MANIFEST_NAME;
    for (std::size_t count = 1; entry; ++count) {
        checkEntry(*entry);
        if (count > MAX_ENTRIES)
            throw BackupError("it holds more pieces than a card has");
        if (entry->name == MANIFEST_NAME) {
            seen.manifest = readText(in, *entry);
            break;
        }
        in.skip();
        entry = in.next();
    }
    if (!seen.manifest)
        throw BackupError(std::string("it ends before its ") + MANIFEST_NAME + " (cut short?)");
    const BackupManifest manifest = parseManifest(*seen.manifest);
    checkGeometry(manifest, cardBytes);
    if (manifestFirst) {
        readMembers(in, manifest, true, seen, progress);
    } else if (seen.copy) {
        while (in.next()) // the rest of the file into the copy
            in.skip();
        ArchiveReader copy(*seen.copy, file);
        readMembers(copy, manifest, false, seen, progress);
    } else {
        ArchiveReader again(file);
        readMembers(again, manifest, false, seen, progress);
    }
    progress.finish();
    if (!seen.sums)
        throw BackupError(std::string("it ends before its ") + SUMS_NAME + " (cut short?)");
    return seen;
}

void checkMembers(const ReadThrough& seen, const BackupManifest& manifest) {
    if (seen.members.size() != manifest.members.size())
        throw BackupError("it holds " + counted(seen.members.size(), "piece", "pieces") +
                          ", its manifest lists " + std::to_string(manifest.members.size()));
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
        throw BackupError("it holds headers of " +
                          counted(blocks.headers.size(), "preset", "presets") +
                          ", its slot table lists " + std::to_string(slots));
    return blocks;
}

// The placement of every piece follows from the backup's own slot table and headers; a manifest
// that places anything elsewhere is refused.
void checkPlacement(const CardBlocks& blocks, const BackupManifest& manifest) {
    if (auto difference =
            slotTableDifference(manifest.geometry.slotEntries, slotEntriesOf(blocks.slotTable)))
        throw BackupError("its manifest and its slot table disagree: " + *difference);
    const BackupPlan plan = planBackup(blocks, manifest.geometry.cardBytes);
    bool same = plan.members.size() == manifest.members.size();
    for (std::size_t i = 0; same && i < plan.members.size(); ++i)
        same = plan.members[i].samePlace(manifest.members[i]);
    if (!same)
        throw BackupError("its manifest places audio where its slot headers do not");
}

// The blocks a snapshot holds: a valid superblock and slot table, and a header for each
// preset it names (the others empty), each only once.
CardBlocks snapshotBlocksOf(const ReadThrough& seen, const BackupManifest& manifest) {
    CardBlocks blocks;
    blocks.headers.resize(manifest.geometry.slotEntries.size());
    for (const Member& m : manifest.members) {
        if (m.kind == Member::Kind::Layer)
            continue;
        const Bytes& block = seen.blocks.at(m.name());
        if (m.kind == Member::Kind::SuperBlock)
            blocks.superBlock = block;
        else if (m.kind == Member::Kind::SlotTable)
            blocks.slotTable = block;
        else if (m.kind == Member::Kind::SlotHeader) {
            Bytes& header = blocks.headers.at(static_cast<std::size_t>(m.preset));
            if (!header.empty())
                throw BackupError("it holds the " + m.label() + " twice");
            header = block;
        }
    }
    if (blocks.superBlock.empty() || blocks.slotTable.empty())
        throw BackupError("it holds no superblock or no slot table");
    if (superBlockFault(DiskSectorLayout::parseSuperBlock(blocks.superBlock)))
        throw BackupError("its superblock is not that of a looper card of format version 6");
    if (auto difference =
            slotTableDifference(manifest.geometry.slotEntries, slotEntriesOf(blocks.slotTable)))
        throw BackupError("its manifest and its slot table disagree: " + *difference);
    for (const Member& m : manifest.members)
        if (m.kind == Member::Kind::Layer &&
            blocks.headers.at(static_cast<std::size_t>(m.preset)).empty())
            throw BackupError("it holds the " + m.label() + " without its preset's header");
    return blocks;
}

// Errors of the file itself already name it; the others are put after its name.
[[noreturn]] void unusable(const std::string& file, const std::string& what) {
    if (what.rfind("The backup ", 0) == 0 || what.rfind("Could not", 0) == 0)
        throw BackupError(what);
    throw BackupError("The backup " + file + " cannot be used: " + what);
}

// A snapshot checked through; with `keepCopy`, what was read is kept for a restore (beside the
// file, or in the temporary folder).
CheckedBackup checkedSnapshot(const std::string& file, Progress& progress,
                              std::optional<std::uint64_t> cardBytes, bool keepCopy,
                              bool copyBeside = true) {
    try {
        const ReadThrough seen = readThrough(file, cardBytes, progress, keepCopy, copyBeside);
        CheckedBackup backup{file, parseManifest(*seen.manifest), {}, seen.copy};
        checkMembers(seen, backup.manifest);
        backup.blocks = snapshotBlocksOf(seen, backup.manifest);
        return backup;
    } catch (const BackupError& e) {
        unusable(file, e.what());
    } catch (const LooperException& e) {
        unusable(file, e.what());
    }
}

} // namespace

CheckedBackup checkSnapshot(const std::string& file, Progress& progress,
                            std::optional<std::uint64_t> cardBytes) {
    return checkedSnapshot(file, progress, cardBytes, true);
}

CheckedBackup checkPresetFile(const std::string& file, Progress& progress) {
    return checkedSnapshot(file, progress, std::nullopt, true, false);
}

void verifySnapshot(const std::string& file, Progress& progress, std::uint64_t cardBytes) {
    checkedSnapshot(file, progress, cardBytes, false);
}

CheckedBackup checkBackup(const std::string& file, Progress& progress,
                          std::optional<std::uint64_t> cardBytes) {
    try {
        const ReadThrough seen = readThrough(file, cardBytes, progress);
        CheckedBackup backup{file, parseManifest(*seen.manifest), {}, seen.copy};
        checkMembers(seen, backup.manifest);
        backup.blocks = blocksOf(seen, backup.manifest);
        checkPlacement(backup.blocks, backup.manifest);
        return backup;
    } catch (const BackupError& e) {
        unusable(file, e.what());
    } catch (const LooperException& e) {
        unusable(file, e.what());
    }
}
