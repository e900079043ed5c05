// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/LoopCopy.h"

#include "DiskIO/format/DiskSectorFields.h"
#include "DiskIO/format/LoopRoom.h"
#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/system/Diagnostics.h"
#include "DiskIO/system/Progress.h"
#include "model/CardDamage.h"
#include "model/LooperHW.h"
#include "model/ModelMessages.h"
#include "model/ModelPopup.h"
#include "model/Preset.h"
#include "model/PresetNumbers.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace SH = SlotHeaderFields;

namespace {

constexpr std::uint64_t CHUNK_SECTORS = 2048; // 1 MiB per read and write
constexpr std::size_t WORD_BYTES = 4;

const Value& loopRecord(const NamedItems& header, int loopIndex) {
    return header["Loop"][loopIndex];
}

// A loop with a base the disk layer can locate: audio recorded, a Length, a layer 1 to 3.
bool holdsAudio(const NamedItems& header, int loopIndex) {
    const Value& loop = loopRecord(header, loopIndex);
    const std::int64_t position = loop["BasePosition"].toInt();
    return SH::AudioRec.get(header) != 0 && loop["Length"].toInt() > 0 && position >= 1 &&
           position <= 3;
}

std::int64_t framesOf(const NamedItems& header, int loopIndex) {
    return loopRecord(header, loopIndex)["Length"].toInt() / 2; // two words per frame
}

// The frames the first layer of a loop holds under the header's multiplier.
std::int64_t roomOf(const NamedItems& header, int loopIndex) {
    const std::vector<Layer> layers = layersOfSlotHeader(header);
    return static_cast<std::int64_t>(layers[static_cast<std::size_t>(3 * loopIndex)].sizeInMB) *
           FRAMES_PER_MB;
}

// Why the presets cannot take part in a copy: the card, their numbers, their headers.
std::string presetsRefusal(const LooperHW& looper, int from, int to) {
    if (std::string why = CardDamage::cardChangeRefusal(looper, "copied"); !why.empty())
        return why;
    const int count = static_cast<int>(looper.Presets.size());
    for (int n : {from, to}) {
        if (n == 0)
            return "The blank canvas (preset 0) holds no audio";
        if (n < 1 || n >= count)
            return noSuchPreset(n, count);
    }
    return CardDamage::damagedPresetRefusal(looper, from, to);
}

std::string loopRefusal(const NamedItems& source, const std::string& sourceTitle, int fromLoop,
                        const NamedItems& target, const std::string& targetTitle, int toLoop) {
    if (!holdsAudio(source, fromLoop - 1))
        return "Loop " + std::to_string(fromLoop) + " of " + sourceTitle + " holds no audio";
    const std::int64_t frames = framesOf(source, fromLoop - 1);
    const std::int64_t room = roomOf(target, toLoop - 1);
    // In words: a Length of an odd count of words still needs room for its last one.
    if (loopRecord(source, fromLoop - 1)["Length"].toInt() > 2 * room)
        return loopTooLongText(sourceTitle, fromLoop, frames, targetTitle, toLoop, room);
    return {};
}

// The emptied source loop, as an erase leaves a loop: no base, its Length kept; once neither
// loop holds audio, the preset records none (and no ticks for a loop that is gone).
void emptyLoop(NamedItems& header, int loopIndex) {
    header["Loop"][loopIndex]["BasePosition"] = 0;
    (loopIndex == 0 ? SH::PrevLoop1FileSize : SH::PrevLoop2FileSize).set(header, 0);
    if (!holdsAudio(header, 1 - loopIndex)) {
        SH::AudioRec.set(header, 0);
        SH::ActiveLoop.set(header, 0);
        SH::MidiTicksPerLoop.set(header, 0);
    }
}

// The target loop records the source's base as a load records its audio. The target's other
// loop keeps its base only if it holds audio: an erased preset keeps its loops' base positions,
// which must not bring an erased loop back.
void takeLoop(NamedItems& target, int toIndex, const NamedItems& source, int fromIndex) {
    if (!holdsAudio(target, 1 - toIndex))
        target["Loop"][1 - toIndex]["BasePosition"] = 0;
    Value& loop = target["Loop"][toIndex];
    const Value& from = loopRecord(source, fromIndex);
    loop["Length"] = from["Length"].toInt();
    loop["BasePosition"] = 1;
    loop["Data"]["Base"]["AbsMaxVal"] = from["Data"]["Base"]["AbsMaxVal"].toInt();
    SH::AudioRec.set(target, 1);
}

// Words going from a layer of a source loop into a layer of a target loop.
struct WordCopy {
    int toLoop = 1;
    int toLayer = 1;
    std::uint64_t fromSector = 0;
    std::uint64_t sectors = 0;
    std::uint64_t toSector = 0;
    bool swapChannels = false;
};

// The words of layer `fromLayer` of the source's loop as far as its Length reaches (the last
// sector whole, as a backup keeps it), and where the target's new header puts them. Both
// headers agree with the slot table (checkSlotLayout), so both layers lie in their slots.
WordCopy layerCopy(const NamedItems& source, int fromLoop, int fromLayer,
                   const NamedItems& newTarget, int toLoop, int toLayer, bool swapChannels) {
    const Layer from =
        layersOfSlotHeader(source)[static_cast<std::size_t>(3 * (fromLoop - 1) + fromLayer - 1)];
    const Layer to =
        layersOfSlotHeader(newTarget)[static_cast<std::size_t>(3 * (toLoop - 1) + toLayer - 1)];
    const auto length = static_cast<std::uint64_t>(framesOf(source, fromLoop - 1)) * 2;
    WordCopy copy;
    copy.toLoop = toLoop;
    copy.toLayer = toLayer;
    copy.fromSector = from.firstSector;
    copy.sectors = std::min({(length + WORDS_PER_SECTOR - 1) / WORDS_PER_SECTOR,
                             from.sizeInMB * SECTORS_PER_MB, to.sizeInMB * SECTORS_PER_MB});
    copy.toSector = to.firstSector;
    copy.swapChannels = swapChannels;
    return copy;
}

void swapWordPairs(Bytes& chunk) {
    for (std::size_t at = 0; at + 2 * WORD_BYTES <= chunk.size(); at += 2 * WORD_BYTES)
        std::swap_ranges(chunk.begin() + static_cast<std::ptrdiff_t>(at),
                         chunk.begin() + static_cast<std::ptrdiff_t>(at + WORD_BYTES),
                         chunk.begin() + static_cast<std::ptrdiff_t>(at + WORD_BYTES));
}

void copyWords(LooperDisk& card, const WordCopy& copy) {
    for (std::uint64_t at = 0; at < copy.sectors; at += CHUNK_SECTORS) {
        Bytes chunk =
            card.readRawSectors(copy.fromSector + at, std::min(CHUNK_SECTORS, copy.sectors - at));
        if (copy.swapChannels)
            swapWordPairs(chunk);
        card.writeRawSectors(copy.toSector + at, chunk);
    }
}

// Writes the target's new header, then the words, in the open edit of the target, whose slot
// was found to agree with the slot table. The snapshot keeps the layers the words go into, as
// far as they reach. A write that fails part way is put back from the snapshot; without one,
// the target's loops that were being written are left empty, so that the header never claims
// audio that is not there.
bool writeCopy(LooperHW& looper, Preset& target, CardEdit& edit, NamedItems newHeader,
               const std::vector<WordCopy>& copies) {
    for (const WordCopy& copy : copies)
        if (copy.sectors > 0)
            edit.change().overwrites.push_back(
                {target.presetNum, copy.toLoop, copy.toLayer, copy.toSector, copy.sectors});
    LooperDisk& card = *looper.looperData;
    target.slotData = newHeader;
    if (!target.commit())
        return false;
    try {
        for (const WordCopy& copy : copies)
            copyWords(card, copy);
        card.flush();
    } catch (const std::exception& e) {
        Diagnostics::out() << "Copy into preset " << target.presetNum << " failed: " << e.what()
                           << std::endl;
        bool putBack = false;
        try {
            Progress quiet;
            putBack = looper.edits().rollBack(quiet);
        } catch (const std::exception& again) {
            Diagnostics::out() << "The copy could not be put back: " << again.what() << std::endl;
        }
        if (!putBack) {
            for (const WordCopy& copy : copies)
                emptyLoop(newHeader, copy.toLoop - 1);
            target.slotData = newHeader;
            target.commit();
        }
        ModelPopup::failedWrite(ModelMessages::NO_LOOPER, ModelMessages::RECONNECT_LOOPER);
        try {
            target.reloadFromCard();
        } catch (const std::exception&) {
        }
        return false;
    }
    target.reloadFromCard();
    return true;
}

// Runs the part of a copy that reads the card before its first write: a card that fails or
// no longer agrees with itself there is said, and nothing is written.
bool readBeforeWriting(CardEdit& edit, const std::function<void()>& read) {
    try {
        read();
        return true;
    } catch (const std::exception& e) {
        Diagnostics::out() << "Copy refused: " << e.what() << std::endl;
        edit.cancel();
        ModelPopup::createPopup(ModelMessages::NO_LOOPER, e.what());
        return false;
    }
}

std::string loopName(int loop, const Preset& preset) {
    return "Loop " + std::to_string(loop) + " of " + preset.presetTitle;
}

void refuseUnless(const std::string& why) {
    if (!why.empty())
        throw std::invalid_argument(why);
}

} // namespace

std::string loopCopyRefusal(const LooperHW& looper, int from, int fromLoop, int to, int toLoop,
                            bool /*move*/) {
    if (std::string why = presetsRefusal(looper, from, to); !why.empty())
        return why;
    for (int loop : {fromLoop, toLoop})
        if (loop != 1 && loop != 2)
            return "A preset has loops 1 and 2, not " + std::to_string(loop);
    if (from == to && fromLoop == toLoop)
        return "A loop cannot be copied onto itself";
    const Preset& source = *looper.Presets[static_cast<std::size_t>(from)];
    const Preset& target = *looper.Presets[static_cast<std::size_t>(to)];
    return loopRefusal(*source.slotData, source.presetTitle, fromLoop, *target.slotData,
                       target.presetTitle, toLoop);
}

bool loopCopyReplaces(const LooperHW& looper, int to, int toLoop) {
    if (to < 1 || to >= static_cast<int>(looper.Presets.size()) || (toLoop != 1 && toLoop != 2))
        return false;
    const Preset& target = *looper.Presets[static_cast<std::size_t>(to)];
    return target.slotData && holdsAudio(*target.slotData, toLoop - 1);
}

bool copyLoop(LooperHW& looper, int from, int fromLoop, int to, int toLoop, bool move) {
    refuseUnless(loopCopyRefusal(looper, from, fromLoop, to, toLoop, move));
    Preset& source = *looper.Presets[static_cast<std::size_t>(from)];
    Preset& target = *looper.Presets[static_cast<std::size_t>(to)];
    Change change;
    change.what =
        (move ? "Move " : "Copy ") + loopName(fromLoop, source) + " to " + loopName(toLoop, target);
    change.loadsLoop = toLoop;
    const bool emptiesAnother = move && from != to;
    if (emptiesAnother)
        change.alsoPresets = {from}; // its header is kept, and undone, with the target's
    emit source.aboutToWrite();      // the players stop reading the loops first
    emit target.aboutToWrite();
    CardEdit edit = target.edit(std::move(change));
    bool written = false;
    const bool made = target.made(edit, [&] {
        // Both headers as the card holds them now, under its lock: another program may have
        // changed either since the check above.
        LooperDisk& card = *looper.looperData;
        std::optional<NamedItems> newHeader;
        std::optional<NamedItems> emptiedSource;
        WordCopy copy;
        const bool read = readBeforeWriting(edit, [&] {
            const NamedItems sourceHeader = card.getSlotHeader(from);
            const NamedItems targetHeader = card.getSlotHeader(to);
            card.checkSlotLayout(from);
            card.checkSlotLayout(to);
            if (const std::string why = loopRefusal(sourceHeader, source.presetTitle, fromLoop,
                                                    targetHeader, target.presetTitle, toLoop);
                !why.empty())
                throw std::runtime_error(why);
            newHeader = targetHeader;
            takeLoop(*newHeader, toLoop - 1, sourceHeader, fromLoop - 1);
            if (emptiesAnother) {
                emptiedSource = sourceHeader;
                emptyLoop(*emptiedSource, fromLoop - 1);
            } else if (move) {
                emptyLoop(*newHeader, fromLoop - 1); // the same preset's header
            }
            edit.change().loadsWords =
                static_cast<std::uint64_t>(framesOf(sourceHeader, fromLoop - 1)) * 2;
            const bool swap = fromLoop != toLoop && SH::SplitMode.get(sourceHeader) != 0 &&
                              SH::SplitMode.get(targetHeader) != 0;
            const auto position =
                static_cast<int>(sourceHeader["Loop"][fromLoop - 1]["BasePosition"].toInt());
            copy = layerCopy(sourceHeader, fromLoop, position, *newHeader, toLoop, 1, swap);
        });
        if (!read)
            return;
        written = writeCopy(looper, target, edit, *newHeader, {copy});
        // The source is emptied once its words are whole in the target: stopped before, the
        // card holds a copy, never a loop in neither place.
        if (written && emptiedSource) {
            source.slotData = *emptiedSource;
            written = source.commit();
            if (written)
                source.reloadFromCard();
        }
    });
    return made && written;
}

std::string presetCopyRefusal(const LooperHW& looper, int from, int to) {
    if (std::string why = presetsRefusal(looper, from, to); !why.empty())
        return why;
    if (from == to)
        return "A preset cannot be copied onto itself";
    const Preset& source = *looper.Presets[static_cast<std::size_t>(from)];
    const Preset& target = *looper.Presets[static_cast<std::size_t>(to)];
    NamedItems laidOut = *target.slotData;
    SH::Multiplier.set(laidOut, SH::Multiplier.get(*source.slotData));
    for (int loop = 1; loop <= 2; ++loop)
        if (holdsAudio(*source.slotData, loop - 1))
            if (std::string why = loopRefusal(*source.slotData, source.presetTitle, loop, laidOut,
                                              target.presetTitle, loop);
                !why.empty())
                return why;
    return {};
}

bool presetCopyReplaces(const LooperHW& looper, int to) {
    return loopCopyReplaces(looper, to, 1) || loopCopyReplaces(looper, to, 2);
}

bool copyPreset(LooperHW& looper, int from, int to) {
    refuseUnless(presetCopyRefusal(looper, from, to));
    Preset& source = *looper.Presets[static_cast<std::size_t>(from)];
    Preset& target = *looper.Presets[static_cast<std::size_t>(to)];
    Change change;
    change.what = "Paste Preset " + std::to_string(from) + " (" + source.presetTitle + ")";
    emit source.aboutToWrite();
    emit target.aboutToWrite();
    CardEdit edit = target.edit(std::move(change));
    bool written = false;
    const bool made = target.made(edit, [&] {
        LooperDisk& card = *looper.looperData;
        std::optional<NamedItems> newHeader;
        std::vector<WordCopy> copies;
        const bool read = readBeforeWriting(edit, [&] {
            const NamedItems sourceHeader = card.getSlotHeader(from);
            const NamedItems targetHeader = card.getSlotHeader(to);
            card.checkSlotLayout(from);
            card.checkSlotLayout(to);
            // The source's header whole, in the target's own place on the card.
            newHeader = sourceHeader;
            NamedItems& placed = *newHeader;
            for (const char* place : {"ThisAddress", "MBLength", "StartedAs"})
                placed[place] = targetHeader[place];
            for (int loop = 1; loop <= 2; ++loop) {
                if (!holdsAudio(sourceHeader, loop - 1)) {
                    placed["Loop"][loop - 1]["BasePosition"] = 0;
                    continue;
                }
                if (const std::string why = loopRefusal(sourceHeader, source.presetTitle, loop,
                                                        placed, target.presetTitle, loop);
                    !why.empty())
                    throw std::runtime_error(why);
                // Each loop as recorded: its base, and its overdub and base backup where the
                // header gives them a peak, each in its own layer, as a backup keeps them.
                const Value& record = sourceHeader["Loop"][loop - 1];
                const auto base = static_cast<int>(record["BasePosition"].toInt());
                const bool layered = record["Data"]["Overdub"]["AbsMaxVal"].toInt() != 0 ||
                                     record["Data"]["BaseBackup"]["AbsMaxVal"].toInt() != 0;
                for (int layer = 1; layer <= 3; ++layer)
                    if (layer == base || layered)
                        copies.push_back(
                            layerCopy(sourceHeader, loop, layer, placed, loop, layer, false));
            }
        });
        if (!read)
            return;
        written = writeCopy(looper, target, edit, *newHeader, copies);
    });
    return made && written;
}
