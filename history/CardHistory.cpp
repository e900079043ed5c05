// SPDX-License-Identifier: GPL-3.0-or-later
// A card's history: snapshots before changes, undo, redo and retention.
#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "backup/CardBackup.h"
#include "history/CardPieces.h"
#include "history/FolderLock.h"
#include "history/History.h"
#include "history/HistoryFolder.h"
#include "history/StepRecord.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <numeric>

namespace fs = std::filesystem;

namespace {

constexpr const char* LIMIT_FILE = "limit.json";
// An undo or redo found, under the card's lock, another step or other changes than the check
// before it showed the user.
constexpr const char* CHANGED_MEANWHILE =
    "The card or its history changed meanwhile (another program changed it): nothing was "
    "changed; run it again to see what it would replace";

// A step whose wait for the history's lock was given up after its change was written.
constexpr const char* NOT_RECORDED_WAITING =
    "another program held the card's history until the wait for it was given up";

std::time_t timeNow() {
    return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
}

std::string stepName(int id) {
    char name[16];
    std::snprintf(name, sizeof name, "%06d", id);
    return name;
}

// The step a history file belongs to (000012.json, 000012-before.tar.zst), or 0.
int stepOfFile(const std::string& name) {
    if (name.size() < 7 ||
        !std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= '0' && c <= '9'; }) ||
        (name[6] != '.' && name[6] != '-'))
        return 0;
    return std::stoi(name.substr(0, 6));
}

std::vector<int> presetsOf(int target) {
    return target >= 0 ? std::vector<int>{target} : std::vector<int>{};
}

StepInfo infoOf(const StepRecord& r, std::uint64_t bytes) {
    StepInfo info;
    info.id = r.id;
    info.time = r.time;
    info.preset = r.preset;
    info.what = r.describe() + (r.unfinished ? " (unfinished)" : "");
    info.undone = r.undone;
    info.bytes = bytes;
    return info;
}

} // namespace

struct CardHistory::Impl {
    LooperDisk& card;
    HistoryOptions options;
    std::string cardId;
    std::string folder;
    WaitHooks* waits = nullptr;

    WaitHooks& waitHooks() const {
        static WaitHooks silent;
        return waits ? *waits : silent;
    }

    std::string path(int id, const char* suffix) const {
        return folder + "/" + stepName(id) + suffix;
    }
    std::string recordPath(int id) const { return path(id, ".json"); }
    std::string beforePath(int id) const { return path(id, "-before.tar.zst"); }
    std::string redoPath(int id) const { return path(id, "-after.tar.zst"); }

    void makeFolder(const char* consequence) const {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error)
            throw HistoryError("Could not keep a snapshot in " + folder +
                               ": the folder cannot be made: " + error.message() + "; " +
                               consequence);
    }

    bool exists() const {
        std::error_code error;
        return fs::is_directory(folder, error);
    }

    // Every step's record, oldest first; a damaged record is passed over, its snapshots kept.
    std::vector<StepRecord> records() const {
        std::vector<StepRecord> list;
        if (!exists())
            return list;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            if (stepOfFile(name) == 0 || name.size() != 11 || name.substr(6) != ".json")
                continue;
            try {
                list.push_back(recordFromJson(readWholeFile(entry.path().string())));
            } catch (const HistoryError&) {
            }
        }
        std::sort(list.begin(), list.end(),
                  [](const StepRecord& a, const StepRecord& b) { return a.id < b.id; });
        return list;
    }

    StepRecord record(int id) const {
        std::error_code error;
        if (!fs::exists(recordPath(id), error))
            throw HistoryError("The history of this card has no step " + std::to_string(id));
        return recordFromJson(readWholeFile(recordPath(id)));
    }

    void save(const StepRecord& r) const { writeFileAtomically(recordPath(r.id), recordToJson(r)); }

    // Bytes of each step's files, and of the whole folder.
    std::map<int, std::uint64_t> stepBytes(std::uint64_t* total = nullptr) const {
        std::map<int, std::uint64_t> bytes;
        if (total)
            *total = 0;
        if (!exists())
            return bytes;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            std::error_code sizeError;
            const std::uint64_t size =
                entry.is_regular_file(sizeError) ? entry.file_size(sizeError) : 0;
            if (sizeError)
                continue;
            if (total)
                *total += size;
            if (int id = stepOfFile(entry.path().filename().string()))
                bytes[id] += size;
        }
        return bytes;
    }

    int nextId() const {
        const auto bytes = stepBytes();
        return bytes.empty() ? 1 : bytes.rbegin()->first + 1;
    }

    void removeStep(int id) const {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error))
            if (stepOfFile(entry.path().filename().string()) == id)
                fs::remove(entry.path(), error);
    }

    std::uint64_t limit() const {
        try {
            const auto doc = nlohmann::json::parse(readWholeFile(folder + "/" + LIMIT_FILE));
            return doc.at("limit").get<std::uint64_t>();
        } catch (const std::exception&) {
            return DEFAULT_HISTORY_LIMIT;
        }
    }

    // The oldest steps go while the history is larger than its limit; the newest always stays,
    // so the last change can be undone whatever its size.
    void keepWithinLimit() const {
        std::uint64_t total = 0;
        const std::map<int, std::uint64_t> bytes = stepBytes(&total);
        const std::uint64_t most = limit();
        for (auto it = bytes.begin();
             total > most && it != bytes.end() && std::next(it) != bytes.end(); ++it) {
            removeStep(it->first);
            total -= std::min(total, it->second);
        }
    }

    std::optional<StepRecord> newest(bool undone) const {
        std::vector<StepRecord> list = records();
        std::optional<StepRecord> found;
        for (const StepRecord& r : list)
            if (r.undone == undone && (!found || (undone ? r.undoneAt > found->undoneAt : true)))
                found = r;
        return found;
    }

    // Writes the snapshot in `file` back for the step's target, and reads it back.
    void writeBack(const std::string& file, int target, Progress& progress,
                   bool onlyChanges = false) {
        const std::uint64_t cardBytes = card.OurDisk().getSize();
        const bool whole = target == WHOLE_CARD;
        // A whole card's snapshot holds every header, the audio a backup keeps and the audio
        // the restore overwrote besides.
        const CheckedBackup snapshot = checkSnapshot(file, progress, cardBytes);
        const RestoreScope scope{whole ? std::nullopt : std::optional<int>(target), onlyChanges};
        if (whole || target >= 0) {
            checkTarget(card, snapshot, scope);
            restoreBackup(card, snapshot, scope, progress);
        }
        if ((target == 0 || target == GLOBAL_SETTINGS) &&
            (!onlyChanges ||
             card.readRawSectors(SECTOR_SUPERBLOCK_OFFSET, 1) != snapshot.blocks.superBlock)) {
            card.writeSuperBlockSector(snapshot.blocks.superBlock);
        }
        const std::vector<std::string> changed =
            changedPieces(card, piecesOfTarget(snapshot.manifest.members, target));
        if (!changed.empty())
            throw HistoryError("The card does not read back as the snapshot: " + changed.front() +
                               " differs");
    }

    // A snapshot of what the target is now, in `file`, read back; its pieces of the target.
    std::vector<Member> takeSnapshot(const std::string& file, int target,
                                     const std::vector<Member>& layers, Progress& progress) {
        const std::uint64_t cardBytes = card.OurDisk().getSize();
        // The archive writer follows links: whatever lies at this name (a link planted to the
        // card, say) goes first, so that the snapshot can only ever be written here.
        std::error_code ignored;
        fs::remove(file, ignored);
        std::vector<int> presets = presetsOf(target);
        std::vector<Member> kept = layers;
        if (target == WHOLE_CARD) {
            // What a backup keeps, and the audio the change overwrites besides: an erased
            // loop's, which no header reaches but the erase's own undo gives back.
            const CardBlocks blocks = readCardBlocks(card);
            presets.resize(blocks.headers.size());
            std::iota(presets.begin(), presets.end(), 0);
            kept = unitedLayers(planBackup(blocks, cardBytes).members, layers);
        }
        const BackupManifest manifest =
            writeSnapshot(card, file, options.tool, presets, kept, progress);
        verifySnapshot(file, progress, cardBytes);
        return piecesOfTarget(manifest.members, target);
    }

    // The state a step left behind: its blocks and the layer it loaded, as the card holds them.
    std::vector<Member> stateAfter(const StepRecord& r) {
        if (r.preset == WHOLE_CARD) {
            const CardBlocks blocks = readCardBlocks(card);
            return hashedOnCard(card, planBackup(blocks, card.OurDisk().getSize()).members);
        }
        // The blocks, and the audio the step wrote: as far as the loaded loop reaches now, and
        // wherever it kept audio before.
        std::vector<Member> loaded;
        if (r.loadsLoop)
            if (auto layer = loadedLayer(card, r.preset, *r.loadsLoop))
                loaded.push_back(*layer);
        std::vector<Member> pieces = blocksOfTarget(card, r.preset);
        for (const Member& m : unitedLayers(loaded, r.before))
            pieces.push_back(m);
        return hashedOnCard(card, pieces);
    }

    // The steps an undo of `r` takes back, newest first: the later steps not undone that wrote
    // any of what `r` wrote, then `r`. A snapshot holds only what its step changed (an erase
    // keeps the header alone), so it goes back onto the state it was taken of, never over a
    // later load's audio that its header would then misdescribe.
    std::vector<StepRecord> undoChain(const StepRecord& r) const {
        const auto overlaps = [](int a, int b) {
            const auto superBlock = [](int t) { return t == 0 || t == GLOBAL_SETTINGS; };
            return a == b || a == WHOLE_CARD || b == WHOLE_CARD || (superBlock(a) && superBlock(b));
        };
        std::vector<StepRecord> chain;
        for (const StepRecord& later : records())
            if (later.id > r.id && !later.undone && overlaps(later.preset, r.preset))
                chain.insert(chain.begin(), later);
        chain.push_back(r);
        return chain;
    }

    UndoCheck checkUndo(const StepRecord& r) {
        UndoCheck check{infoOf(r, 0), {}};
        const std::vector<StepRecord> chain = undoChain(r);
        for (const StepRecord& step : chain) {
            if (step.unfinished) {
                check.wouldBeLost.push_back("step " + std::to_string(step.id) +
                                            " was not finished, so what it left is not known");
                break;
            }
            if (step.id != r.id)
                check.wouldBeLost.push_back("step " + std::to_string(step.id) + ", " +
                                            step.describe() + ", undone with it");
        }
        if (!chain.front().unfinished)
            for (const std::string& piece : changedPieces(card, chain.front().after))
                check.wouldBeLost.push_back(piece);
        return check;
    }

    // Undoes one step: what the card holds is kept first for redo, unless an earlier undo of
    // this step that was stopped part way kept it already (the card then holds a mixture, and
    // the first snapshot is the one redo must give back).
    void undoOne(StepRecord r, Progress& progress) {
        bool kept = false;
        if (r.undoing) {
            try {
                verifySnapshot(redoPath(r.id), progress, card.OurDisk().getSize());
                kept = true;
            } catch (const BackupError&) {
            }
        }
        if (!kept) {
            try {
                takeSnapshot(redoPath(r.id), r.preset, unitedLayers(r.after, r.before), progress);
                r.undoing = true;
                save(r);
            } catch (const std::exception& e) {
                std::remove(redoPath(r.id).c_str());
                throw HistoryError("Could not keep a snapshot in " + folder + ": " + e.what() +
                                   "; nothing was undone");
            }
        }
        writeBack(beforePath(r.id), r.preset, progress);
        std::uint64_t counter = 0;
        for (const StepRecord& other : records())
            counter = std::max(counter, other.undoneAt);
        r.undone = true;
        r.undoing = false;
        r.undoneAt = counter + 1;
        save(r);
    }
};

struct PendingStep::State {
    CardHistory::Impl* history = nullptr;
    int id = 0;
    bool coalesced = false;
    bool done = false;
    Change change;
};

PendingStep::PendingStep() = default;
PendingStep::PendingStep(PendingStep&&) noexcept = default;
PendingStep& PendingStep::operator=(PendingStep&&) noexcept = default;

PendingStep::~PendingStep() {
    try {
        finish();
    } catch (...) {
        // the change was made; only its record is incomplete, and undo asks first
    }
}

bool PendingStep::empty() const {
    return !state_ || state_->coalesced;
}

void PendingStep::finish() {
    if (!state_ || state_->done)
        return;
    state_->done = true;
    CardHistory::Impl& h = *state_->history;
    FolderLock lock(h.folder, h.waitHooks(), NOT_RECORDED_WAITING);
    StepRecord r = h.record(state_->id);
    if (state_->coalesced) {
        r.to = state_->change.to;
        r.time = timeNow();
    }
    r.after = h.stateAfter(r);
    r.unfinished = false;
    // A write that changed nothing (a refused load, a title set to itself) is no step.
    auto same = [](const std::vector<Member>& a, const std::vector<Member>& b) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!a[i].samePlace(b[i]) || a[i].sha256 != b[i].sha256)
                return false;
        return true;
    };
    if (!state_->coalesced && same(r.before, r.after)) {
        h.removeStep(r.id);
        return;
    }
    h.save(r);
    h.keepWithinLimit();
}

bool PendingStep::rollBack(Progress& progress) {
    if (!state_ || state_->done || state_->coalesced)
        return false;
    CardHistory::Impl& h = *state_->history;
    FolderLock lock(h.folder, h.waitHooks());
    StepRecord r = h.record(state_->id);
    state_->done = true;
    try {
        h.writeBack(h.beforePath(r.id), r.preset, progress, true);
    } catch (...) {
        // Kept, to be put back when the card is next opened.
        r.puttingBack = true;
        h.save(r);
        throw;
    }
    h.removeStep(r.id);
    return true;
}

void PendingStep::cancel() {
    if (!state_ || state_->done)
        return;
    state_->done = true;
    if (state_->coalesced)
        return;
    FolderLock lock(state_->history->folder, state_->history->waitHooks());
    state_->history->removeStep(state_->id);
}

CardHistory::CardHistory(LooperDisk& card, HistoryOptions options)
    : impl_(
          std::make_unique<Impl>(Impl{card, std::move(options), cardIdentity(card), {}, nullptr})) {
    if (impl_->options.root.empty())
        impl_->options.root = historyRoot();
    impl_->folder = impl_->options.root + "/" + impl_->cardId;
}

CardHistory::~CardHistory() = default;

const std::string& CardHistory::cardId() const {
    return impl_->cardId;
}

const std::string& CardHistory::folder() const {
    return impl_->folder;
}

void CardHistory::setWaits(WaitHooks* waits) {
    impl_->waits = waits;
}

PendingStep CardHistory::begin(const Change& change) {
    Progress quiet;
    return begin(change, quiet);
}

PendingStep CardHistory::begin(const Change& change, Progress& progress) {
    Impl& h = *impl_;
    h.makeFolder("nothing was changed");
    FolderLock lock(h.folder, h.waitHooks());
    // Made only once the snapshot is kept: finishing takes the lock held here.
    const auto pending = [&](int id, bool coalesced) {
        PendingStep step;
        step.state_ = std::make_unique<PendingStep::State>();
        step.state_->history = impl_.get();
        step.state_->change = change;
        step.state_->id = id;
        step.state_->coalesced = coalesced;
        return step;
    };
    std::vector<StepRecord> records = h.records();
    if (change.continues && !change.setting.empty() && !records.empty()) {
        const StepRecord& last = records.back();
        if (!last.undone && !last.unfinished && last.preset == change.preset &&
            last.setting == change.setting && !last.loadsLoop && !change.loadsLoop &&
            timeNow() - last.time <= h.options.coalesceSeconds &&
            changedPieces(h.card, last.after).empty()) {
            return pending(last.id, true);
        }
    }
    // A new change ends what could be redone.
    for (const StepRecord& r : records)
        if (r.undone)
            h.removeStep(r.id);

    StepRecord r;
    r.id = h.nextId();
    r.time = timeNow();
    r.preset = change.preset;
    r.what = change.what;
    r.setting = change.setting;
    r.from = change.from;
    r.to = change.to;
    r.loadsLoop = change.loadsLoop;
    try {
        std::vector<Member> layers;
        if (change.loadsLoop && change.preset >= 0)
            if (auto layer =
                    loadedLayer(h.card, change.preset, *change.loadsLoop, change.loadsWords))
                layers.push_back(*layer);
        std::vector<Member> overwritten;
        for (const Change::Stretch& stretch : change.overwrites) {
            Member m;
            m.kind = Member::Kind::Layer;
            m.preset = change.preset >= 0 ? change.preset : stretch.preset;
            m.loop = stretch.loop;
            m.layer = stretch.layer;
            m.firstSector = stretch.firstSector;
            m.sectors = stretch.sectors;
            overwritten.push_back(m);
        }
        layers = unitedLayers(layers, overwritten);
        r.before = h.takeSnapshot(h.beforePath(r.id), change.preset, layers, progress);
        h.save(r);
    } catch (const std::exception& e) {
        h.removeStep(r.id);
        throw HistoryError("Could not keep a snapshot in " + h.folder + ": " + e.what() +
                           "; nothing was changed");
    }
    return pending(r.id, false);
}

std::vector<StepInfo> CardHistory::steps() const {
    const std::map<int, std::uint64_t> bytes = impl_->stepBytes();
    std::vector<StepInfo> list;
    for (const StepRecord& r : impl_->records()) {
        const auto it = bytes.find(r.id);
        list.push_back(infoOf(r, it == bytes.end() ? 0 : it->second));
    }
    std::reverse(list.begin(), list.end());
    return list;
}

UndoCheck CardHistory::checkUndo(std::optional<int> step) const {
    std::optional<StepRecord> r = step ? impl_->record(*step) : impl_->newest(false);
    if (!r)
        throw HistoryError("There is nothing to undo on this card");
    return impl_->checkUndo(*r);
}

StepInfo CardHistory::undo(const UndoCheck& checked, LossAllowed allowed, Progress& progress) {
    Impl& h = *impl_;
    if (!h.exists())
        throw HistoryError("There is nothing to undo on this card");
    FolderLock lock(h.folder, h.waitHooks());
    std::optional<StepRecord> found = h.record(checked.step.id);
    if (!found)
        throw HistoryError(CHANGED_MEANWHILE);
    StepRecord r = *found;
    if (r.undone)
        throw HistoryError("Step " + std::to_string(r.id) + " is undone already");
    const UndoCheck check = h.checkUndo(r);
    if (!check.wouldBeLost.empty() && allowed == LossAllowed::None)
        throw HistoryError("Undoing step " + std::to_string(r.id) +
                           " would also undo what changed since: " + check.wouldBeLost.front());
    if (allowed == LossAllowed::AsChecked && check.wouldBeLost != checked.wouldBeLost)
        throw HistoryError(CHANGED_MEANWHILE);
    StepInfo info = infoOf(r, 0);
    for (const StepRecord& step : h.undoChain(r)) {
        h.undoOne(step, progress);
        if (step.preset == WHOLE_CARD)
            info.preset = WHOLE_CARD;
    }
    info.undone = true;
    return info;
}

UndoCheck CardHistory::checkRedo() const {
    std::optional<StepRecord> r = impl_->newest(true);
    if (!r)
        throw HistoryError("There is nothing to redo on this card");
    return {infoOf(*r, 0), changedPieces(impl_->card, r->before)};
}

StepInfo CardHistory::redo(const UndoCheck& checked, LossAllowed allowed, Progress& progress) {
    Impl& h = *impl_;
    if (!h.exists())
        throw HistoryError("There is nothing to redo on this card");
    FolderLock lock(h.folder, h.waitHooks());
    std::optional<StepRecord> found = h.newest(true);
    if (!found)
        throw HistoryError("There is nothing to redo on this card");
    StepRecord r = *found;
    if (r.id != checked.step.id)
        throw HistoryError(CHANGED_MEANWHILE);
    const std::vector<std::string> changed = changedPieces(h.card, r.before);
    if (!changed.empty() && allowed == LossAllowed::None)
        throw HistoryError("Redoing step " + std::to_string(r.id) +
                           " would lose what changed since: " + changed.front());
    if (allowed == LossAllowed::AsChecked && changed != checked.wouldBeLost)
        throw HistoryError(CHANGED_MEANWHILE);
    h.writeBack(h.redoPath(r.id), r.preset, progress);
    r.after = h.stateAfter(r);
    r.undone = false;
    r.undoing = false;
    r.undoneAt = 0;
    h.save(r);
    std::remove(h.redoPath(r.id).c_str());
    return infoOf(r, 0);
}

std::optional<StepInfo> CardHistory::putBackPending() const {
    std::optional<StepInfo> pending;
    for (const StepRecord& r : impl_->records())
        if (r.puttingBack)
            pending = infoOf(r, 0);
    return pending;
}

StepInfo CardHistory::finishPuttingBack(int id, Progress& progress) {
    Impl& h = *impl_;
    FolderLock lock(h.folder, h.waitHooks());
    const StepRecord r = h.record(id);
    if (!r.puttingBack)
        throw HistoryError(CHANGED_MEANWHILE);
    h.writeBack(h.beforePath(r.id), r.preset, progress, true);
    h.removeStep(r.id);
    return infoOf(r, 0);
}

std::uint64_t CardHistory::bytesUsed() const {
    std::uint64_t total = 0;
    impl_->stepBytes(&total);
    return total;
}

std::uint64_t CardHistory::limit() const {
    return impl_->limit();
}

void CardHistory::setLimit(std::uint64_t bytes) {
    Impl& h = *impl_;
    h.makeFolder("the limit was not changed");
    FolderLock lock(h.folder, h.waitHooks());
    writeFileAtomically(h.folder + "/" + LIMIT_FILE,
                        nlohmann::json{{"limit", bytes}}.dump() + "\n");
    h.keepWithinLimit();
}
