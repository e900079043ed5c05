// SPDX-License-Identifier: GPL-3.0-or-later
// One preset as a file, and onto another preset.
#include "backup/PresetFile.h"

#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/LoopRoom.h"
#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "DiskIO/format/StructLayout.h"
#include "DiskIO/system/Interruption.h"
#include "backup/BackupArchive.h"
#include "backup/Sha256.h"

#include <algorithm>
#include <set>

using namespace DiskSectorLayout;

namespace {

// Saves one preset of a card as a file, and puts a preset from such a file into a slot of a card.
// Saving picks the preset's recorded layers out of the plan for a whole backup and hands them to
// the snapshot writer. Restoring goes in steps: placePreset only reads and checks, and returns a
// PresetPlacement; writePlacedPreset copies the audio and header it names; comparePlacedPreset
// reads the card back against the same placement. Refusals found while placing are thrown as
// BackupError before a sector is written.
constexpr std::uint64_t CHUNK_SECTORS = 2048;
// Where the slot header keeps its placement fields.
constexpr std::size_t MB_LENGTH_AT = 4;
constexpr std::size_t THIS_ADDRESS_AT = 8;
constexpr std::size_t STARTED_AS_AT = 68;

std::string presetName(int n) {
    return "preset " + std::to_string(n);
}

// The index in headers is the preset number, and an empty block marks a preset the file lacks.
// With blocks only at 1 and 3 the text is "1, 3".
std::string presetsHeld(const CheckedBackup& file) {
    std::string held;
    for (std::size_t n = 0; n < file.blocks.headers.size(); ++n)
        if (!file.blocks.headers[n].empty())
            held += (held.empty() ? "" : ", ") + std::to_string(n);
    return held.empty() ? "none" : held;
}

// The header block, its placement fields those of the target slot, its checksum made anew;
// every other byte as the file holds it.
Bytes placedHeader(const Bytes& block, const Bytes& targetBlock) {
    // Starting from the file's block keeps its name, loop settings and the rest; only three 4-byte
    // fields are then taken from the target.
    Bytes placed = block;
    for (std::size_t at : {MB_LENGTH_AT, THIS_ADDRESS_AT, STARTED_AS_AT})
        std::copy_n(targetBlock.begin() + static_cast<std::ptrdiff_t>(at), 4,
                    placed.begin() + static_cast<std::ptrdiff_t>(at));
    // Comes after the copies because the checksum covers every byte before CHECKSUM_OFFSET, the
    // three replaced fields among them.
    StructLayout::putU32(placed.data() + CHECKSUM_OFFSET,
                         calcChecksum(ByteView(placed.data(), CHECKSUM_OFFSET)));
    return placed;
}

// In sectors, so it compares directly with Member::sectors.
std::uint64_t capacityOf(const Layer& layer) {
    return layer.sizeInMB * SECTORS_PER_MB;
}

} // namespace

BackupManifest writePresetFile(LooperDisk& card, int preset, const std::string& file,
                               const std::string& tool, Progress& progress) {
    const CardBlocks blocks = readCardBlocks(card);
    // The sign is tested first, since a negative preset cast to size_t would become a huge number.
    // Preset 0 may be saved here, though placePreset refuses it as a target.
    if (preset < 0 || static_cast<std::size_t>(preset) >= blocks.headers.size())
        throw BackupError("The card has no preset " + std::to_string(preset) +
                          ": its presets run from 0 to " +
                          std::to_string(blocks.headers.size() - 1));
    card.checkSlotLayout(preset);
    std::vector<Member> layers;
    for (const Member& m : planBackup(blocks, card.OurDisk().getSize()).members)
        if (m.kind == Member::Kind::Layer && m.preset == preset)
            layers.push_back(m);
    return writeSnapshot(card, file, tool, {preset}, layers, progress);
}

CheckedBackup readPresetFile(const std::string& file, Progress& progress) {
    return checkPresetFile(file, progress);
}

PresetPlacement placePreset(LooperDisk& card, const CheckedBackup& file, int from, int to) {
    const std::vector<Bytes>& headers = file.blocks.headers;
    // An index inside the table is not enough: a file of one preset can still have empty blocks
    // for the others.
    if (from < 0 || static_cast<std::size_t>(from) >= headers.size() ||
        headers[static_cast<std::size_t>(from)].empty())
        throw BackupError("the file holds no " + presetName(from) +
                          " (it holds presets: " + presetsHeld(file) + ")");
    const Bytes& block = headers[static_cast<std::size_t>(from)];
    slotHeaderFormat().verify(block);
    const std::vector<SlotEntry> slots =
        slotEntriesOf(card.readRawSectors(SECTOR_SLOT_INFO_OFFSET, 1));
    if (to == 0)
        throw BackupError("the blank canvas (preset 0) takes its settings in Pedal Settings");
    if (to < 1 || static_cast<std::size_t>(to) >= slots.size())
        throw BackupError("it has no " + presetName(to) + ": its presets run from 1 to " +
                          std::to_string(slots.size() - 1));
    const SlotEntry& entry = slots[static_cast<std::size_t>(to)];
    const Bytes targetBlock = card.readRawSectors(entry.firstSector, 1);
    // The target's own header must be sound first, because its placement fields are about to be
    // copied into the new one.
    try {
        slotHeaderFormat().verify(targetBlock);
        card.checkSlotLayout(to);
    } catch (const LooperException& e) {
        throw BackupError("its " + presetName(to) + " is damaged (" + e.what() +
                          "); restore it from the card's history or from a backup first");
    }

    PresetPlacement placement;
    placement.from = from;
    placement.to = to;
    placement.header = placedHeader(block, targetBlock);
    // Both views are needed: source says where the layers lay on the card the file came from,
    // placed where the same layers lie in the target slot.
    const NamedItems source = parseSlotHeaderBlock(block);
    const NamedItems placed = parseSlotHeaderBlock(placement.header);
    try {
        checkSlotPlacement(to, placed, entry.firstSector, entry.sizeInMB,
                           card.OurDisk().getSize() / SECTOR_SIZE);
    } catch (const LooperException& e) {
        throw BackupError("its " + presetName(to) + " cannot hold the file's preset: " + e.what());
    }
    const std::vector<Layer> sourceLayers = layersOfSlotHeader(source);
    const std::vector<Layer> targetLayers = layersOfSlotHeader(placed);
    // The file's preset by its title where it has one.
    std::string title = source["SlotName"].bytes();
    // Cuts the name at its first NUL; a name that fills the field without one is kept whole.
    title.erase(std::find(title.begin(), title.end(), '\0'), title.end());
    if (title.empty())
        title = "the file's " + presetName(from);
    const std::string target = "Preset " + std::to_string(to);
    // No loop may claim more audio than its layer on the target holds, stored or not.
    for (int loop = 1; loop <= 2; ++loop) {
        const Value& record = placed["Loop"][loop - 1];
        const std::int64_t position = record["BasePosition"].toInt();
        const auto length = static_cast<std::uint64_t>(record["Length"].toInt());
        // A loop with no length, or whose BasePosition names none of the three layers, claims no
        // audio to measure.
        if (position < 1 || position > 3 || length == 0)
            continue;
        // Layers are numbered through both loops, three to each: loop 2 at position 3 gives 3 * 1
        // + 3 - 1 = 5, the last of six.
        const Layer& layer = targetLayers[static_cast<std::size_t>(3 * (loop - 1) + position - 1)];
        // Length counts words, two to a frame, and is rounded up to whole sectors: one word more
        // than a full sector needs two.
        if ((length + WORDS_PER_SECTOR - 1) / WORDS_PER_SECTOR > capacityOf(layer))
            throw BackupError(
                loopTooLongText(title, loop, static_cast<std::int64_t>(length / 2), target, loop,
                                static_cast<std::int64_t>(layer.sizeInMB) * FRAMES_PER_MB));
    }
    std::set<std::pair<int, int>> seen;
    for (const Member& m : file.manifest.members) {
        if (m.kind != Member::Kind::Layer || m.preset != from)
            continue;
        // The range test runs before the insert and before the index below is used, so the index
        // stays within 0 to 5. The set refuses a second member for the same loop and layer, which
        // would overwrite the first on the card.
        if (m.loop < 1 || m.loop > 2 || m.layer < 1 || m.layer > 3 ||
            !seen.insert({m.loop, m.layer}).second)
            throw BackupError("the file's " + m.label() + " is not a layer of its preset");
        const auto index = static_cast<std::size_t>(3 * (m.loop - 1) + m.layer - 1);
        // The manifest must agree with the file's own header, or audio of one layer could land in
        // another.
        if (m.firstSector != sourceLayers[index].firstSector ||
            m.sectors > capacityOf(sourceLayers[index]))
            throw BackupError("the file places its " + m.label() +
                              " where its own header does not");
        const Layer& layer = targetLayers[index];
        // Only the stored sectors have to fit, so a target layer smaller than the source layer is
        // accepted when the recording is short enough.
        if (m.sectors > capacityOf(layer))
            throw BackupError(loopTooLongText(
                title, m.loop, static_cast<std::int64_t>(m.sectors) * FRAMES_PER_SECTOR, target,
                m.loop, static_cast<std::int64_t>(layer.sizeInMB) * FRAMES_PER_MB));
        // Sector count, loop, layer and hash carry over from the source; only the preset and the
        // place on the card change.
        Member onCard = m;
        onCard.preset = to;
        onCard.firstSector = layer.firstSector;
        placement.pieces.push_back({m, onCard});
    }
    return placement;
}

void writePlacedPreset(LooperDisk& card, const CheckedBackup& file,
                       const PresetPlacement& placement, Progress& progress) {
    if (!file.copy)
        throw BackupError("The file " + file.path + " was not checked through");
    ArchiveReader in(*file.copy, file.path);
    const auto changed = [&] {
        return BackupError("The private copy of " + file.path +
                           " no longer reads as it was checked");
    };
    std::uint64_t total = 0;
    for (const PresetPlacement::Piece& piece : placement.pieces)
        total += piece.target.sectors;
    progress.start({}, "Restoring", 0, total);
    std::uint64_t done = 0;
    Bytes buffer(CHUNK_SECTORS * SECTOR_SIZE);
    const char* left = "the preset's header was not written yet; its loops may hold part of the "
                       "file's audio (undo gives them back)";
    // The pieces in the file's order, which is the manifest's.
    for (const PresetPlacement::Piece& piece : placement.pieces) {
        // The archive is read forward only, so entries of no interest are skipped until the name
        // matches. Pieces in another order than the file's would run to its end and throw.
        for (;;) {
            const auto entry = in.next();
            if (!entry)
                throw changed();
            if (entry->name == piece.source.name())
                break;
            in.skip();
        }
        // A piece of 5000 sectors goes in chunks of 2048, 2048 and 904.
        for (std::uint64_t at = 0; at < piece.source.sectors; at += CHUNK_SECTORS) {
            const std::size_t bytes =
                std::min(CHUNK_SECTORS, piece.source.sectors - at) * SECTOR_SIZE;
            if (in.read(buffer.data(), bytes) != bytes)
                throw changed();
            // Asked between chunks, so a stop never cuts a chunk in two, and the message tells the
            // user what state the card is left in.
            Interruption::stopIfRequested(left);
            card.writeRawSectors(piece.target.firstSector + at, ByteView(buffer.data(), bytes));
            progress.setValue(done + at);
        }
        done += piece.target.sectors;
    }
    // The last point at which a stop is heeded: the header goes on only once all the audio is
    // written, so until then the slot keeps its old header.
    Interruption::stopIfRequested(left);
    card.writeSlotHeaderSector(placement.to, placement.header, false);
    card.flush();
    progress.finish();
}

std::vector<std::string> comparePlacedPreset(LooperDisk& card, const PresetPlacement& placement) {
    std::vector<std::string> differences;
    const std::vector<SlotEntry> slots =
        slotEntriesOf(card.readRawSectors(SECTOR_SLOT_INFO_OFFSET, 1));
    // The slot's place is looked up afresh in the card's table, and the whole header sector is
    // compared, checksum included.
    if (card.readRawSectors(slots.at(static_cast<std::size_t>(placement.to)).firstSector, 1) !=
        placement.header)
        differences.push_back(presetName(placement.to) + " header differs");
    for (const PresetPlacement::Piece& piece : placement.pieces) {
        Sha256 hash;
        for (std::uint64_t at = 0; at < piece.target.sectors; at += CHUNK_SECTORS)
            hash.update(card.readRawSectors(piece.target.firstSector + at,
                                            std::min(CHUNK_SECTORS, piece.target.sectors - at)));
        // The expected hash is the manifest's for the source piece, so this compares the card with
        // what the file recorded, without reading the file again.
        if (hash.hexDigest() != piece.source.sha256)
            differences.push_back(piece.target.label() + " differs");
    }
    return differences;
}
