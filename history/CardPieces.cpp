// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces of a card a step changes.
#include "history/CardPieces.h"

#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "backup/Sha256.h"
#include "history/History.h"

#include <algorithm>

namespace {

// Cuts a card into pieces, each a run of sectors with a kind and a hash, so that a step can tell
// which parts of the card still hold what a snapshot recorded. Some functions choose pieces for a
// target, others read the card and compare hashes, and both changed lists are worded by the same
// helper. Nothing here writes to the card, and the hash functions read their sectors anew on every
// call.
constexpr std::uint64_t CHUNK_SECTORS = 2048; // 1 MiB per read

// Reads in chunks so that a long layer is never held whole in memory. The last read is cut to what
// remains: 5000 sectors are read as 2048, 2048 and 904.
std::string sha256OnCard(LooperDisk& card, const Member& m) {
    Sha256 hash;
    for (std::uint64_t at = 0; at < m.sectors; at += CHUNK_SECTORS)
        hash.update(
            card.readRawSectors(m.firstSector + at, std::min(CHUNK_SECTORS, m.sectors - at)));
    return hash.hexDigest();
}

std::string describe(const Member& m) {
    switch (m.kind) {
    case Member::Kind::SuperBlock:
        return "the global settings";
    case Member::Kind::SlotTable:
        return "the slot table";
    case Member::Kind::SlotHeader:
        return "the settings of preset " + std::to_string(m.preset);
    case Member::Kind::Layer:
        break;
    }
    // Only a layer leaves the switch this way; the other kinds have returned.
    return "the audio of preset " + std::to_string(m.preset) + " loop " + std::to_string(m.loop) +
           " (layer " + std::to_string(m.layer) + ")";
}

} // namespace

std::vector<Member> piecesOfTarget(const std::vector<Member>& pieces, int target) {
    std::vector<Member> kept;
    for (const Member& m : pieces) {
        // The superblock and the slot table are chosen by kind, never by preset number, because
        // blocksOfTarget gives them preset -1, which as a target means the whole card. Target 0
        // therefore takes the superblock through one clause and its own header and layers through
        // another.
        const bool wanted =
            target == WHOLE_CARD ||
            (m.kind == Member::Kind::SuperBlock && (target == 0 || target == GLOBAL_SETTINGS)) ||
            (m.kind == Member::Kind::SlotTable && target == SLOT_ORDER) ||
            ((m.kind == Member::Kind::SlotHeader || m.kind == Member::Kind::Layer) &&
             m.preset == target);
        if (wanted)
            kept.push_back(m);
    }
    return kept;
}

std::vector<Member> hashedOnCard(LooperDisk& card, std::vector<Member> pieces) {
    for (Member& m : pieces)
        m.sha256 = sha256OnCard(card, m);
    return pieces;
}

std::vector<std::string> changedPieces(LooperDisk& card, const std::vector<Member>& pieces) {
    std::vector<std::string> changed;
    for (const Member& m : pieces)
        if (sha256OnCard(card, m) != m.sha256)
            changed.push_back(describe(m));
    return changed;
}

std::vector<std::string> changedSinceBegun(LooperDisk& card, const std::vector<Member>& from,
                                           const std::vector<Member>& to) {
    // Pieces are matched by name, but each candidate is hashed over its own sectors and against
    // its own hash, so the two lists may place or size the same piece differently.
    const auto holds = [&](const std::vector<Member>& list, const Member& m) {
        for (const Member& other : list)
            if (other.name() == m.name() && sha256OnCard(card, other) == other.sha256)
                return true;
        return false;
    };
    // Headers are written last, so one that still matches `from` shows that the writing never got
    // past the preset's audio. Without a header in `from` nothing proves that, and the layer is
    // judged by its hash alone.
    const auto headerUnwritten = [&](int preset) {
        for (const Member& m : from)
            if (m.kind == Member::Kind::SlotHeader && m.preset == preset)
                return sha256OnCard(card, m) == m.sha256;
        return false;
    };
    std::vector<std::string> changed;
    std::vector<std::string> seen;
    for (const std::vector<Member>* list : {&from, &to})
        for (const Member& m : *list) {
            // A piece named in both lists is judged once, so it gives one line at most and its
            // sectors are not hashed again.
            if (std::find(seen.begin(), seen.end(), m.name()) != seen.end())
                continue;
            seen.push_back(m.name());
            if (holds(from, m) || holds(to, m) ||
                (m.kind == Member::Kind::Layer && headerUnwritten(m.preset)))
                continue;
            changed.push_back(describe(m));
        }
    return changed;
}

std::vector<Member> blocksOfTarget(LooperDisk& card, int target) {
    std::vector<Member> blocks;
    if (target == 0 || target == GLOBAL_SETTINGS)
        blocks.push_back(Member::block(Member::Kind::SuperBlock, -1, SECTOR_SUPERBLOCK_OFFSET));
    if (target == SLOT_ORDER)
        blocks.push_back(Member::block(Member::Kind::SlotTable, -1, SECTOR_SLOT_INFO_OFFSET));
    if (target >= 0) {
        const std::vector<SlotEntry> slots =
            slotEntriesOf(card.readRawSectors(SECTOR_SLOT_INFO_OFFSET, 1));
        // Checked before the indexing below; a target equal to the number of slots is already
        // refused.
        if (static_cast<std::size_t>(target) >= slots.size())
            throw HistoryError("The card has no preset " + std::to_string(target));
        blocks.push_back(Member::block(Member::Kind::SlotHeader, target,
                                       slots[static_cast<std::size_t>(target)].firstSector));
    }
    return blocks;
}

std::optional<Member> loadedLayer(LooperDisk& card, int preset, int loop, std::uint64_t words) {
    if (loop != 1 && loop != 2)
        return std::nullopt;
    NamedItems header = card.getSlotHeader(preset);
    try {
        card.checkSlotLayout(preset);
    } catch (const SlotMismatch&) {
        return std::nullopt;
    }
    const std::vector<Layer> layers = layersOfSlotHeader(header);
    const Value& record = header["Loop"][loop - 1];
    // Both are counted in words. A larger `words` widens the stretch past the recorded Length, a
    // smaller one never shortens it.
    const std::uint64_t length =
        std::max(static_cast<std::uint64_t>(record["Length"].toInt()), words);
    std::int64_t position = record["BasePosition"].toInt();
    if (position < 1 || position > 3)
        position = 1; // where a load into an empty loop writes
    // Layers lie in one row, three to a loop: loop 2 with position 3 gives 3 * 1 + 3 - 1 = 5, the
    // last of six.
    const Layer& layer = layers[static_cast<std::size_t>(3 * (loop - 1) + position - 1)];
    // Rounded up, so a single word still takes a whole sector, and capped so that the piece never
    // runs into what follows the layer.
    const std::uint64_t sectors = std::min((length + WORDS_PER_SECTOR - 1) / WORDS_PER_SECTOR,
                                           layer.sizeInMB * SECTORS_PER_MB);
    if (sectors == 0)
        return std::nullopt;
    Member m;
    m.kind = Member::Kind::Layer;
    m.preset = preset;
    m.loop = loop;
    m.layer = static_cast<int>(position);
    m.base = true;
    m.firstSector = layer.firstSector;
    m.sectors = sectors;
    return m;
}

std::vector<Member> unitedLayers(const std::vector<Member>& a, const std::vector<Member>& b) {
    std::vector<Member> united;
    for (const std::vector<Member>* list : {&a, &b})
        for (const Member& m : *list) {
            if (m.kind != Member::Kind::Layer)
                continue;
            // Only a strictly larger piece replaces the one kept, in its place, so on equal sizes
            // the one met first stays, with its hash.
            auto same = std::find_if(united.begin(), united.end(),
                                     [&](const Member& u) { return u.name() == m.name(); });
            if (same == united.end())
                united.push_back(m);
            else if (m.sectors > same->sectors)
                *same = m;
        }
    return united;
}
