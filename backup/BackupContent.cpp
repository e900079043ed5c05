// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/BackupContent.h"

#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "DiskIO/system/AmountText.h"

#include <algorithm>
#include <cstdio>

using namespace DiskSectorLayout;

namespace {

// Works out which pieces of a card a backup stores, in which order and under which names.
// readCardBlocks fetches the raw blocks, and planBackup parses them and has planLoops add the
// recorded layers. Planning works on those blocks alone and never touches the card, so the check
// of a backup file can plan again from the file's own blocks and compare the result through
// samePlace. An entry's index in the slot table is its preset number throughout.
std::string twoDigits(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

std::string describe(const SlotEntry& e) {
    return std::to_string(e.sizeInMB) + " MB at sector " + std::to_string(e.firstSector);
}

// Appends the layers of both loops, loop 1 first. A header that does not fit its slot costs the
// preset only its audio: the caller has already planned the header itself, and a warning says what
// is missing.
void planLoops(int preset, const NamedItems& header, const SlotEntry& entry,
               std::uint64_t cardSectors, BackupPlan& plan) {
    if (header["Flags"].bits().get("AudioRec") == 0)
        return;
    try {
        checkSlotPlacement(preset, header, entry.firstSector, entry.sizeInMB, cardSectors);
    } catch (const SlotMismatch& e) {
        plan.warnings.push_back(std::string(e.what()) + "; its audio is left out");
        return;
    }
    const std::vector<Layer> layers = layersOfSlotHeader(header);
    for (int loop = 1; loop <= 2; ++loop) {
        const Value& record = header["Loop"][loop - 1];
        const std::uint64_t length = record["Length"].toInt();
        const std::uint64_t basePosition = record["BasePosition"].toInt();
        // Without a length or a base layer from 1 to 3 there is nothing to store for this loop;
        // the other loop is still looked at.
        if (length == 0 || basePosition < 1 || basePosition > 3)
            continue;
        const Value& peaks = record["Data"];
        const bool layered = peaks["Overdub"]["AbsMaxVal"].toInt() != 0 ||
                             peaks["BaseBackup"]["AbsMaxVal"].toInt() != 0;
        // Rounded up, so that a last sector filled only in part is kept: a length of 1 gives 1
        // sector, WORDS_PER_SECTOR + 1 gives 2.
        const std::uint64_t recordedSectors = (length + WORDS_PER_SECTOR - 1) / WORDS_PER_SECTOR;
        for (int position = 1; position <= 3; ++position) {
            const bool base = static_cast<std::uint64_t>(position) == basePosition;
            if (!base && !layered)
                continue;
            // The layers lie in one list, three to a loop: loop 2, position 3 is index 3 * 1 + 3 -
            // 1 = 5.
            const Layer& layer = layers[3 * (loop - 1) + position - 1];
            // A Length beyond the layer's own size must not reach into the layer behind it.
            const std::uint64_t sectors =
                std::min(recordedSectors, layer.sizeInMB * SECTORS_PER_MB);
            // A layer of size 0 ends here; a member without sectors would make checkGeometry
            // refuse the whole backup.
            if (sectors == 0)
                continue;
            Member m;
            m.kind = Member::Kind::Layer;
            m.preset = preset;
            m.loop = loop;
            m.layer = position;
            m.base = base;
            m.firstSector = layer.firstSector;
            m.sectors = sectors;
            plan.members.push_back(m);
        }
    }
}

} // namespace

std::optional<std::string> slotTableDifference(const std::vector<SlotEntry>& backup,
                                               const std::vector<SlotEntry>& card) {
    // Tested first, so that the loop below can index both lists; it then reports the first
    // differing slot only.
    if (backup.size() != card.size())
        return "the backup lists " + counted(backup.size(), "slot", "slots") + ", the card " +
               std::to_string(card.size());
    for (std::size_t i = 0; i < backup.size(); ++i)
        if (backup[i] != card[i])
            return "slot " + std::to_string(i) + " is " + describe(backup[i]) + " in the backup, " +
                   describe(card[i]) + " on the card";
    return std::nullopt;
}

// Loop 2, layer 3 of preset 7 is "preset-07/loop-2-layer-3.be32". memberFrom builds the name again
// and compares it with the stored one, so a change here makes existing backups unreadable.
std::string Member::name() const {
    switch (kind) {
    case Kind::SuperBlock:
        return "superblock.bin";
    case Kind::SlotTable:
        return "slot-table.bin";
    case Kind::SlotHeader:
        return "preset-" + twoDigits(preset) + "/header.bin";
    case Kind::Layer:
        break;
    }
    return "preset-" + twoDigits(preset) + "/loop-" + std::to_string(loop) + "-layer-" +
           std::to_string(layer) + ".be32";
}

std::string Member::label() const {
    switch (kind) {
    case Kind::SuperBlock:
        return "superblock";
    case Kind::SlotTable:
        return "slot table";
    case Kind::SlotHeader:
        return "preset " + std::to_string(preset) + " header";
    case Kind::Layer:
        break;
    }
    return "preset " + std::to_string(preset) + " loop " + std::to_string(loop) + " layer " +
           std::to_string(layer) + (base ? " (base)" : "");
}

// The hash is left out: a member fresh from planBackup has none yet.
bool Member::samePlace(const Member& o) const {
    return kind == o.kind && preset == o.preset && loop == o.loop && layer == o.layer &&
           base == o.base && firstSector == o.firstSector && sectors == o.sectors;
}

std::vector<SlotEntry> slotEntriesOf(ByteView slotTable) {
    std::vector<SlotEntry> entries;
    const NamedItems table = parseSlotsInfoBlock(slotTable);
    for (const Value& slot : table["Slots"].list()) {
        const NamedItems& e = slot.record();
        entries.push_back({static_cast<std::uint64_t>(e["SizeInMB"].toInt()),
                           static_cast<std::uint64_t>(e["FirstSector"].toInt())});
    }
    return entries;
}

// The slot table comes before the headers because it says where they are. The headers are taken as
// they lie, unparsed.
CardBlocks readCardBlocks(LooperDisk& card) {
    CardBlocks blocks;
    blocks.superBlock = card.readRawSectors(SECTOR_SUPERBLOCK_OFFSET, 1);
    blocks.slotTable = card.readRawSectors(SECTOR_SLOT_INFO_OFFSET, 1);
    for (const SlotEntry& entry : slotEntriesOf(blocks.slotTable))
        blocks.headers.push_back(card.readRawSectors(entry.firstSector, 1));
    return blocks;
}

BackupPlan planBackup(const CardBlocks& blocks, std::uint64_t cardBytes) {
    BackupPlan plan;
    plan.geometry.cardBytes = cardBytes;
    plan.geometry.slotEntries = slotEntriesOf(blocks.slotTable);
    const std::uint64_t cardSectors = cardBytes / SECTOR_SIZE;
    // Preset -1 marks a block of the whole card: the manifest then carries no preset for it, and a
    // restore of one preset passes it over.
    plan.members.push_back(Member::block(Member::Kind::SuperBlock, -1, SECTOR_SUPERBLOCK_OFFSET));
    plan.members.push_back(Member::block(Member::Kind::SlotTable, -1, SECTOR_SLOT_INFO_OFFSET));
    // Bounded by both lists, so a slot without a header block is left out of the plan.
    for (std::size_t n = 0; n < plan.geometry.slotEntries.size() && n < blocks.headers.size();
         ++n) {
        const SlotEntry& entry = plan.geometry.slotEntries[n];
        const int preset = static_cast<int>(n);
        plan.members.push_back(Member::block(Member::Kind::SlotHeader, preset, entry.firstSector));
        planLoops(preset, parseSlotHeaderBlock(blocks.headers[n]), entry, cardSectors, plan);
    }
    return plan;
}

// Loop, layer and base keep their defaults, the same values memberFrom fills in when a manifest
// lacks them; samePlace relies on that.
Member Member::block(Kind kind, int preset, std::uint64_t sector) {
    Member m;
    m.kind = kind;
    m.preset = preset;
    m.firstSector = sector;
    m.sectors = 1;
    return m;
}
