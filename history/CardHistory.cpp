// SPDX-License-Identifier: GPL-3.0-or-later
// A card's history: snapshots before changes, undo, redo and retention.
#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "backup/CardBackup.h"
#include "history/CardPieces.h"
#include "history/FolderLock.h"
#include "history/History.h"
#include "history/HistoryFiles.h"
#include "history/HistoryFolder.h"
#include "history/StepRecord.h"
#include "history/WrittenWords.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <numeric>
#include <optional>

namespace fs = std::filesystem;

namespace {

constexpr const char* LIMIT_FILE = "limit.json";
// The last step id given out: ids are never given out twice, also after the newest steps
// went (a new change drops the steps undone before it).
constexpr const char* IDS_FILE = "ids.json";
constexpr std::size_t MAX_SMALL_FILE_BYTES = 4096;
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

// Pads to six digits, 12 becoming "000012", because stepOfFile reads back exactly six digits
// followed by a dot or a hyphen.
std::string stepName(int id) {
    char name[16];
    std::snprintf(name, sizeof name, "%06d", id);
    return name;
}

// The step a history file belongs to (000012.json, 000012-before.tar.zst), or 0.
int stepOfFile(const std::string& name) {
    // The length test comes first so that name[6] exists, and the digit test keeps stoi from
    // throwing. Steps are numbered from 1, which leaves 0 free to mean "no step".
    if (name.size() < 7 ||
        !std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= '0' && c <= '9'; }) ||
        (name[6] != '.' && name[6] != '-'))
        return 0;
    return std::stoi(name.substr(0, 6));
}

std::vector<int> presetsOf(int target, const std::vector<int>& also = {}) {
    std::vector<int> presets = target >= 0 ? std::vector<int>{target} : std::vector<int>{};
    for (int p : also)
        if (p >= 0 && std::find(presets.begin(), presets.end(), p) == presets.end())
            presets.push_back(p);
    return presets;
}

// The pieces of a step's target and of the presets it writes besides.
std::vector<Member> piecesOfStep(const std::vector<Member>& pieces, int target,
                                 const std::vector<int>& also) {
    std::vector<Member> kept = piecesOfTarget(pieces, target);
    for (int p : presetsOf(-1, also))
        if (p != target)
            for (const Member& m : piecesOfTarget(pieces, p))
                if (m.kind != Member::Kind::SuperBlock || target != 0)
                    kept.push_back(m);
    return kept;
}

StepInfo infoOf(const StepRecord& r, std::uint64_t bytes) {
    StepInfo info;
    info.id = r.id;
    info.time = r.time;
    info.preset = r.preset;
    info.what = r.describe() + (r.unfinished && !r.damaged ? " (unfinished)" : "");
    if (r.undoing || r.redoing)
        info.what += r.undoing ? " (undo stopped part way)" : " (redo stopped part way)";
    info.undone = r.undone;
    info.damaged = r.damaged;
    info.stoppedPartWay = r.undoing || r.redoing;
    info.bytes = bytes;
    return info;
}

// A record that cannot be read stands in the list as what it is.
StepRecord damagedRecord(int id, const std::string& why) {
    StepRecord r;
    r.id = id;
    r.damaged = true;
    r.what = "damaged record: " + why;
    return r;
}

std::string damagedText(const StepRecord& r) {
    return "Step " + std::to_string(r.id) + " is damaged (" + r.what + "); nothing was changed";
}

// Every piece of `a`, then those of `b` that `a` has not.
std::vector<Member> eachOnce(const std::vector<Member>& a, const std::vector<Member>& b) {
    std::vector<Member> all = a;
    for (const Member& m : b)
        if (std::none_of(a.begin(), a.end(), [&](const Member& x) { return x.name() == m.name(); }))
            all.push_back(m);
    return all;
}

// The steps that count, in the order the history's changes were made.
bool doneBefore(const StepRecord& a, const StepRecord& b) {
    return a.doneAt != b.doneAt ? a.doneAt < b.doneAt : a.id < b.id;
}

} // namespace

struct CardHistory::Impl {
    LooperDisk& card;
    HistoryOptions options;
    CardIdentity identity;
    std::string folder;
    WaitHooks* waits = nullptr;
    // Records read before, with the version of the file each was read from: a step lists the
    // history, and one program lists it again and again, while few records change.
    mutable std::map<int, std::pair<std::string, StepRecord>> readBefore;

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

    // The folders the history's files are kept in, outermost first: the program's folder in
    // the data folder, the folder of every card's history, this card's.
    std::vector<std::string> folders() const {
        std::vector<std::string> list;
        const fs::path root(options.root);
        if (root.parent_path().filename() == "cuebench")
            list.push_back(root.parent_path().string());
        list.push_back(root.string());
        list.push_back(folder);
        return list;
    }

    void makeFolder(const char* consequence) const {
        try {
            if (const fs::path data = fs::path(folders().front()).parent_path(); !data.empty()) {
                std::error_code ignored;
                fs::create_directories(data, ignored); // the data folder, as the system makes it
                prepareDataFolder(data.string());
            }
            prepareHistoryFolders(folders());
        } catch (const HistoryError& e) {
            throw HistoryError("Could not keep a snapshot in " + folder + ": " + e.what() + "; " +
                               consequence);
        }
    }

    // Whether the history has a folder yet; one that lets others in is mended or refused
    // before anything in it is read.
    bool exists() const {
        std::error_code error;
        if (!fs::exists(fs::symlink_status(folder, error)))
            return false;
        if (const fs::path data = fs::path(folders().front()).parent_path(); !data.empty())
            prepareDataFolder(data.string());
        prepareHistoryFolders(folders());
        return true;
    }

    StepRecord readRecord(int id) const {
        try {
            const std::string version = fileVersion(recordPath(id));
            if (const auto known = readBefore.find(id);
                !version.empty() && known != readBefore.end() && known->second.first == version)
                return known->second.second;
            readBefore.erase(id);
            const std::optional<std::string> text =
                readHistoryFile(recordPath(id), MAX_RECORD_BYTES);
            if (!text)
                throw HistoryError("The history of this card has no step " + std::to_string(id));
            StepRecord r = recordFromJson(*text);
            if (r.id != id)
                return damagedRecord(id, "it names step " + std::to_string(r.id));
            // Kept only when the file is still the one just read.
            if (!version.empty() && fileVersion(recordPath(id)) == version)
                readBefore[id] = {version, r};
            return r;
        } catch (const HistoryError& e) {
            if (!fs::exists(fs::symlink_status(recordPath(id))))
                throw;
            return damagedRecord(id, e.what());
        }
    }

    // Every step's record, oldest first; a record that cannot be read is there as damaged.
    std::vector<StepRecord> records() const {
        std::vector<StepRecord> list;
        if (!exists())
            return list;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            if (stepOfFile(name) == 0 || name.size() != 11 || name.substr(6) != ".json")
                continue;
            list.push_back(readRecord(stepOfFile(name)));
        }
        if (error)
            throw HistoryError("The history folder " + folder +
                               " cannot be read: " + error.message());
        std::sort(list.begin(), list.end(),
                  [](const StepRecord& a, const StepRecord& b) { return a.id < b.id; });
        return list;
    }

    StepRecord record(int id) const {
        if (!exists())
            throw HistoryError("The history of this card has no step " + std::to_string(id));
        return readRecord(id);
    }

    void save(const StepRecord& r) const { writeHistoryFile(recordPath(r.id), recordToJson(r)); }

    // Bytes of each step's files, and of the whole folder; links are not followed.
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
                entry.is_symlink(sizeError) || !entry.is_regular_file(sizeError)
                    ? 0
                    : entry.file_size(sizeError);
            if (sizeError)
                continue;
            if (total)
                *total += size;
            if (int id = stepOfFile(entry.path().filename().string()))
                bytes[id] += size;
        }
        return bytes;
    }

    int lastId() const {
        try {
            if (auto text = readHistoryFile(folder + "/" + IDS_FILE, MAX_SMALL_FILE_BYTES))
                return nlohmann::json::parse(*text).at("last").get<int>();
        } catch (const std::exception&) {
            // the files' own ids are the rest of the count
        }
        return 0;
    }

    int nextId() const {
        const auto bytes = stepBytes();
        return std::max(bytes.empty() ? 0 : bytes.rbegin()->first, lastId()) + 1;
    }

    // Ids are never given out twice, yet the count is written only when a step that could have
    // been seen (its record was saved) goes while no later step's files remain: otherwise the
    // files themselves carry the count, and a step costs no write of it.
    void removeStep(int id) const {
        const std::map<int, std::uint64_t> bytes = stepBytes();
        std::error_code missing;
        if (!bytes.empty() && bytes.rbegin()->first == id && id > lastId() &&
            fs::exists(fs::symlink_status(recordPath(id), missing)))
            writeHistoryFile(folder + "/" + IDS_FILE, nlohmann::json{{"last", id}}.dump() + "\n");
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error))
            if (stepOfFile(entry.path().filename().string()) == id)
                fs::remove(entry.path(), error);
    }

    std::uint64_t limit() const {
        try {
            if (auto text = readHistoryFile(folder + "/" + LIMIT_FILE, MAX_SMALL_FILE_BYTES))
                return nlohmann::json::parse(*text).at("limit").get<std::uint64_t>();
        } catch (const std::exception&) {
        }
        return DEFAULT_HISTORY_LIMIT;
    }

    // The oldest steps go while the history is larger than its limit; the newest always stays,
    // so the last change can be undone whatever its size.
    void keepWithinLimit() const {
        std::uint64_t total = 0;
        const std::map<int, std::uint64_t> bytes = stepBytes(&total);
        const std::uint64_t most = limit();
        // The map is ordered by step number, so the walk starts at the oldest. With a limit of 100
        // and steps of 60, 50 and 30 bytes, the first goes and the remaining 80 fit. The min keeps
        // the unsigned total from wrapping below zero.
        for (auto it = bytes.begin();
             total > most && it != bytes.end() && std::next(it) != bytes.end(); ++it) {
            removeStep(it->first);
            total -= std::min(total, it->second);
        }
    }

    // The count the order of changes is kept in, for the next change.
    static std::uint64_t nextOrder(const std::vector<StepRecord>& list) {
        std::uint64_t counter = 0;
        for (const StepRecord& r : list)
            counter = std::max({counter, r.doneAt, r.undoneAt});
        return counter + 1;
    }

    // The step made or redone last (for undo), or undone last (for redo). A damaged record
    // newer than it stops both: what it was is not known, so nothing is taken for it.
    std::optional<StepRecord> newest(bool undone) const {
        const std::vector<StepRecord> list = records();
        std::optional<StepRecord> found;
        for (const StepRecord& r : list)
            if (!r.damaged && r.undone == undone &&
                (!found || (undone ? r.undoneAt > found->undoneAt : doneBefore(*found, r))))
                found = r;
        for (const StepRecord& r : list)
            if (r.damaged && (!found || r.id > found->id))
                throw HistoryError(damagedText(r));
        return found;
    }

    // The snapshot must be the step's own: it holds the header of the step's preset (of every
    // preset for the whole card), and every piece the record says it kept, with its hash. A
    // record changed or swapped since would otherwise have an undo write nothing, or the wrong
    // preset, and say it was done.
    void checkOwnSnapshot(const StepRecord& r, const CheckedBackup& snapshot,
                          const std::vector<Member>& kept) const {
        std::string fault;
        const auto& headers = snapshot.blocks.headers;
        for (int p : presetsOf(r.preset, r.alsoPresets))
            if (fault.empty() && (static_cast<std::size_t>(p) >= headers.size() ||
                                  headers[static_cast<std::size_t>(p)].empty()))
                fault = "its snapshot holds nothing of preset " + std::to_string(p);
        if (r.preset == WHOLE_CARD)
            for (std::size_t p = 0; p < headers.size() && fault.empty(); ++p)
                if (headers[p].empty())
                    fault = "its snapshot of the whole card lacks preset " + std::to_string(p);
        if (r.preset < WHOLE_CARD && r.preset != GLOBAL_SETTINGS && r.preset != SLOT_ORDER)
            fault = "its record names no preset of the card";
        for (const Member& m : kept) {
            if (!fault.empty())
                break;
            const std::vector<int> own = presetsOf(r.preset, r.alsoPresets);
            if (r.preset >= 0 && std::find(own.begin(), own.end(), m.preset) == own.end() &&
                m.kind != Member::Kind::SuperBlock)
                fault = "its record lists the " + m.label() + " of another preset";
            const auto same = std::find_if(
                snapshot.manifest.members.begin(), snapshot.manifest.members.end(),
                [&](const Member& s) { return s.samePlace(m) && s.sha256 == m.sha256; });
            if (fault.empty() && same == snapshot.manifest.members.end())
                fault = "its snapshot does not hold the " + m.label() + " its record lists";
        }
        if (!fault.empty())
            throw HistoryError("Step " + std::to_string(r.id) + " is damaged: " + fault +
                               "; nothing was changed");
    }

    // A snapshot of the step read through, in place, its private copy kept beside it.
    CheckedBackup readSnapshot(const StepRecord& r, const std::string& file,
                               Progress& progress) const {
        try {
            return checkSnapshot(file, progress, card.OurDisk().getSize());
        } catch (const BackupError& e) {
            throw HistoryError("Step " + std::to_string(r.id) +
                               " cannot be taken back: " + e.what() + "; nothing was changed");
        }
    }

    // Writes the checked snapshot back for the step's target, and reads it back.
    void writeBack(const CheckedBackup& snapshot, int target, Progress& progress,
                   bool onlyChanges = false, const std::vector<int>& also = {}) {
        const bool whole = target == WHOLE_CARD;
        const RestoreScope scope{whole ? std::nullopt : std::optional<int>(target), onlyChanges};
        // The presets the step writes besides its target, each checked before the first write.
        std::vector<RestoreScope> others;
        for (int p : presetsOf(-1, also))
            if (p != target)
                others.push_back({p, onlyChanges});
        if (whole || target >= 0)
            checkTarget(card, snapshot, scope);
        for (const RestoreScope& other : others)
            checkTarget(card, snapshot, other);
        if (whole || target >= 0)
            restoreBackup(card, snapshot, scope, progress);
        for (const RestoreScope& other : others)
            restoreBackup(card, snapshot, other, progress);
        if (target == SLOT_ORDER)
            writeSlotOrder(snapshot, onlyChanges);
        if ((target == 0 || target == GLOBAL_SETTINGS) &&
            (!onlyChanges ||
             card.readRawSectors(SECTOR_SUPERBLOCK_OFFSET, 1) != snapshot.blocks.superBlock)) {
            card.writeSuperBlockSector(snapshot.blocks.superBlock);
        }
        const std::vector<std::string> changed =
            changedPieces(card, piecesOfStep(snapshot.manifest.members, target, also));
        if (!changed.empty())
            throw HistoryError("The card does not read back as the snapshot: " + changed.front() +
                               " differs");
    }

    // A reorder's snapshot goes back only over a table that lists the same slots in some order
    // (pointing at nothing else), and only as the whole block it was, byte for byte.
    void writeSlotOrder(const CheckedBackup& snapshot, bool onlyChanges) {
        const Bytes onCard = card.readRawSectors(SECTOR_SLOT_INFO_OFFSET, 1);
        if (onlyChanges && onCard == snapshot.blocks.slotTable)
            return;
        std::vector<SlotEntry> was = slotEntriesOf(snapshot.blocks.slotTable);
        std::vector<SlotEntry> now;
        try {
            now = slotEntriesOf(onCard);
        } catch (const std::exception& e) {
            throw HistoryError(std::string("The card's slot table cannot be read (") + e.what() +
                               "); nothing was changed");
        }
        const auto byPlace = [](const SlotEntry& a, const SlotEntry& b) {
            return std::pair(a.firstSector, a.sizeInMB) < std::pair(b.firstSector, b.sizeInMB);
        };
        std::sort(was.begin(), was.end(), byPlace);
        std::sort(now.begin(), now.end(), byPlace);
        if (was != now)
            throw HistoryError("The card's slot table lists other slots than the order kept in "
                               "the history; nothing was changed");
        card.writeRawSectors(SECTOR_SLOT_INFO_OFFSET, snapshot.blocks.slotTable);
        card.flush();
    }

    // A snapshot of what the target is now, in `file`, read back; its pieces of the target.
    std::vector<Member> takeSnapshot(const std::string& file, int target,
                                     const std::vector<Member>& layers, Progress& progress,
                                     const std::vector<int>& also = {}) {
        const std::uint64_t cardBytes = card.OurDisk().getSize();
        // The archive is made under a name of its own and renamed to this one, which replaces
        // whatever lies here (a link is replaced, not followed).
        std::error_code ignored;
        fs::remove(file, ignored);
        std::vector<int> presets = presetsOf(target, also);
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
        return piecesOfStep(manifest.members, target, also);
    }

    // The state a step left behind: its blocks and the layer it loaded, as the card holds them
    // (the loaded layer's from the words written into it, when they tell; a piece the change
    // read back itself, from that reading).
    std::vector<Member> stateAfter(const StepRecord& r, const WrittenWords* written = nullptr,
                                   const std::vector<Member>* readBack = nullptr) {
        const std::vector<Member> none;
        const std::vector<Member>& read = readBack ? *readBack : none;
        const auto hashed = [&](std::vector<Member> pieces) {
            for (Member& m : pieces) {
                const auto known = std::find_if(read.begin(), read.end(), [&](const Member& b) {
                    return b.samePlace(m) && !b.sha256.empty();
                });
                m.sha256 =
                    known != read.end() ? known->sha256 : hashedOnCard(card, {m}).front().sha256;
            }
            return pieces;
        };
        if (r.preset == WHOLE_CARD) {
            const CardBlocks blocks = readCardBlocks(card);
            return hashed(planBackup(blocks, card.OurDisk().getSize()).members);
        }
        // The blocks, and the audio the step wrote: as far as the loaded loop reaches now, and
        // wherever it kept audio before.
        std::vector<Member> loaded;
        if (r.loadsLoop)
            if (auto layer = loadedLayer(card, r.preset, *r.loadsLoop))
                loaded.push_back(*layer);
        std::vector<Member> pieces = hashed(blocksOfTarget(card, r.preset));
        for (int p : presetsOf(-1, r.alsoPresets))
            if (p != r.preset)
                for (const Member& m : hashed(blocksOfTarget(card, p)))
                    if (m.kind == Member::Kind::SlotHeader)
                        pieces.push_back(m);
        for (Member m : unitedLayers(loaded, r.before)) {
            std::optional<std::string> fromWords;
            if (written && loaded.size() == 1 && m.preset == written->preset() &&
                m.loop == written->loop() && m.firstSector == loaded.front().firstSector)
                fromWords = written->sha256(card, m);
            if (fromWords)
                m.sha256 = *fromWords;
            else
                m = hashed({m}).front();
            pieces.push_back(m);
        }
        return pieces;
    }

    // The steps an undo of `r` takes back, newest first: the later steps not undone that wrote
    // any of what `r` or another of them wrote, then `r`. A snapshot holds only what its step
    // changed (an erase keeps the header alone), so it goes back onto the state it was taken of,
    // never over a later load's audio that its header would then misdescribe.
    std::vector<StepRecord> undoChain(const StepRecord& r) const {
        const auto overlaps = [](int a, int b) {
            const auto superBlock = [](int t) { return t == 0 || t == GLOBAL_SETTINGS; };
            return a == b || a == WHOLE_CARD || b == WHOLE_CARD || a == SLOT_ORDER ||
                   b == SLOT_ORDER || (superBlock(a) && superBlock(b));
        };
        // Taken back with it too: a later step over what one of those wrote (a title set on
        // a preset's new number after a reorder that this undo takes back).
        // A step over two presets (a loop moved between them) overlaps whatever either does.
        const auto stepsOverlap = [&](const StepRecord& a, const StepRecord& b) {
            const auto targets = [](const StepRecord& s) {
                std::vector<int> all{s.preset};
                for (int p : s.alsoPresets)
                    all.push_back(p);
                return all;
            };
            for (int x : targets(a))
                for (int y : targets(b))
                    if (overlaps(x, y))
                        return true;
            return false;
        };
        std::vector<StepRecord> chain{r};
        for (const StepRecord& later : records()) {
            if (later.damaged && later.id > r.id)
                throw HistoryError(damagedText(later));
            if (later.id > r.id && !later.undone &&
                std::any_of(chain.begin(), chain.end(),
                            [&](const StepRecord& taken) { return stepsOverlap(later, taken); }))
                chain.insert(chain.begin(), later);
        }
        return chain;
    }

    // A card that nothing tells from another of its layout takes a step back only onto
    // exactly the state the step left.
    void onlyExactly(const StepRecord& r, const std::vector<std::string>& lost,
                     const char* verb) const {
        if (identity.certain || lost.empty())
            return;
        throw HistoryError(
            "This card carries nothing that tells it from another card of the same layout (no "
            "disk signature or volume serial number), so step " +
            std::to_string(r.id) + " is " + verb +
            " only onto exactly what it left, and the card no longer holds that: " + lost.front() +
            "; nothing was changed");
    }

    UndoCheck checkUndo(const StepRecord& r) {
        if (r.damaged)
            throw HistoryError(damagedText(r));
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
        const StepRecord& first = chain.front();
        if (!first.unfinished) {
            // An undo of it stopped part way: the card holds a mixture of before and after,
            // its own work, which running the undo again completes.
            const std::vector<std::string> lost =
                first.undoing
                    ? changedSinceBegun(card,
                                        first.undoneFrom.empty() ? first.after : first.undoneFrom,
                                        first.before)
                    : changedPieces(card, first.after);
            onlyExactly(first, lost, "undone");
            check.wouldBeLost.insert(check.wouldBeLost.end(), lost.begin(), lost.end());
        }
        return check;
    }

    std::vector<std::string> redoLoss(const StepRecord& r) const {
        if (r.redoing)
            return changedSinceBegun(card, r.redoneFrom, r.undoneFrom);
        return changedPieces(card, r.before);
    }

    // Undoes one step: what the card holds is kept first for redo, unless an earlier undo of
    // this step that was stopped part way kept it already (the card then holds a mixture, and
    // the first snapshot is the one redo must give back).
    void undoOne(StepRecord r, Progress& progress) {
        // The step's own snapshot, read through before anything else is done.
        const CheckedBackup before = readSnapshot(r, beforePath(r.id), progress);
        checkOwnSnapshot(r, before, r.before);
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
                r.undoneFrom =
                    takeSnapshot(redoPath(r.id), r.preset, unitedLayers(r.after, r.before),
                                 progress, r.alsoPresets);
                r.undoing = true;
                save(r);
            } catch (const std::exception& e) {
                std::remove(redoPath(r.id).c_str());
                throw HistoryError("Could not keep a snapshot in " + folder + ": " + e.what() +
                                   "; nothing was undone");
            }
        }
        writeBack(before, r.preset, progress, false, r.alsoPresets);
        r.undone = true;
        r.undoing = false;
        r.undoneAt = nextOrder(records());
        save(r);
    }
};

// What a pending step carries between begin and finish. `history` is a plain pointer into the
// CardHistory, which must therefore outlive the step.
struct PendingStep::State {
    CardHistory::Impl* history = nullptr;
    int id = 0;
    // The change joins the existing step `id` instead of having a step of its own.
    bool coalesced = false;
    // Set by the first finish or cancel; later calls, the destructor's among them, then do
    // nothing.
    bool done = false;
    Change change;
};

PendingStep::PendingStep() = default;
PendingStep::PendingStep(PendingStep&&) noexcept = default;
PendingStep& PendingStep::operator=(PendingStep&&) noexcept = default;

// A step that goes out of scope counts as made unless cancel was called. An exception may not
// leave a destructor, so a failure to record is swallowed here; call finish directly to see it. A
// moved-from step has no state and does nothing.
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

void PendingStep::finish(const WrittenWords* written, const std::vector<Member>* readBack) {
    if (!state_ || state_->done)
        return;
    state_->done = true;
    CardHistory::Impl& h = *state_->history;
    const AsHistoryUser asUser;
    FolderLock lock(h.folder, h.waitHooks(), NOT_RECORDED_WAITING);
    StepRecord r = h.record(state_->id);
    if (r.damaged)
        throw HistoryError(damagedText(r));
    if (state_->coalesced) {
        r.to = state_->change.to;
        r.time = timeNow();
    }
    r.after = h.stateAfter(r, written, readBack);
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
    const AsHistoryUser asUser;
    FolderLock lock(h.folder, h.waitHooks());
    StepRecord r = h.record(state_->id);
    state_->done = true;
    try {
        h.writeBack(h.readSnapshot(r, h.beforePath(r.id), progress), r.preset, progress, true,
                    r.alsoPresets);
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
    const AsHistoryUser asUser;
    FolderLock lock(state_->history->folder, state_->history->waitHooks());
    state_->history->removeStep(state_->id);
}

CardHistory::CardHistory(LooperDisk& card, HistoryOptions options)
    : impl_(std::make_unique<Impl>(
          Impl{card, std::move(options), identifyCard(card), {}, nullptr, {}})) {
    if (impl_->options.root.empty())
        impl_->options.root = historyRoot();
    impl_->folder = impl_->options.root + "/" + impl_->identity.id;
}

CardHistory::~CardHistory() = default;

const std::string& CardHistory::cardId() const {
    return impl_->identity.id;
}

bool CardHistory::cardCertain() const {
    return impl_->identity.certain;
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
    const AsHistoryUser asUser;
    h.makeFolder("nothing was changed");
    std::optional<FolderLock> lock;
    try {
        lock.emplace(h.folder, h.waitHooks());
    } catch (const HistoryError& e) {
        throw HistoryError("Could not keep a snapshot in " + h.folder + ": " + e.what());
    }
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
        if (!last.damaged && !last.undone && !last.unfinished && last.preset == change.preset &&
            last.setting == change.setting && !last.loadsLoop && !change.loadsLoop &&
            timeNow() - last.time <= h.options.coalesceSeconds &&
            changedPieces(h.card, last.after).empty()) {
            return pending(last.id, true);
        }
    }
    // A new change ends what could be redone.
    for (const StepRecord& r : records)
        if (r.undone && !r.damaged)
            h.removeStep(r.id);

    StepRecord r;
    r.id = h.nextId();
    r.time = timeNow();
    r.doneAt = Impl::nextOrder(records);
    r.preset = change.preset;
    r.what = change.what;
    r.setting = change.setting;
    r.from = change.from;
    r.to = change.to;
    r.loadsLoop = change.loadsLoop;
    r.alsoPresets = change.alsoPresets;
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
        r.before =
            h.takeSnapshot(h.beforePath(r.id), change.preset, layers, progress, change.alsoPresets);
        h.save(r);
    } catch (const std::exception& e) {
        h.removeStep(r.id);
        throw HistoryError("Could not keep a snapshot in " + h.folder + ": " + e.what() +
                           "; nothing was changed");
    }
    return pending(r.id, false);
}

std::vector<StepInfo> CardHistory::steps() const {
    const AsHistoryUser asUser;
    const std::map<int, std::uint64_t> bytes = impl_->stepBytes();
    std::vector<StepInfo> list;
    for (const StepRecord& r : impl_->records()) {
        const auto it = bytes.find(r.id);
        list.push_back(infoOf(r, it == bytes.end() ? 0 : it->second));
    }
    std::reverse(list.begin(), list.end());
    return list;
}

std::optional<StepInfo> CardHistory::nextUndo() const {
    const AsHistoryUser asUser;
    if (const std::optional<StepRecord> r = impl_->newest(false))
        return infoOf(*r, 0);
    return std::nullopt;
}

std::optional<StepInfo> CardHistory::nextRedo() const {
    const AsHistoryUser asUser;
    if (const std::optional<StepRecord> r = impl_->newest(true))
        return infoOf(*r, 0);
    return std::nullopt;
}

UndoCheck CardHistory::checkUndo(std::optional<int> step) const {
    const AsHistoryUser asUser;
    std::optional<StepRecord> r = step ? impl_->record(*step) : impl_->newest(false);
    if (!r)
        throw HistoryError("There is nothing to undo on this card");
    return impl_->checkUndo(*r);
}

StepInfo CardHistory::undo(const UndoCheck& checked, LossAllowed allowed, Progress& progress) {
    Impl& h = *impl_;
    const AsHistoryUser asUser;
    if (!h.exists())
        throw HistoryError("There is nothing to undo on this card");
    FolderLock lock(h.folder, h.waitHooks());
    StepRecord r = h.record(checked.step.id);
    if (r.damaged)
        throw HistoryError(damagedText(r));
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
        // What the undo changed, for a program that shows it: a reorder changes every
        // preset's number, the whole card everything.
        if (step.preset == WHOLE_CARD || (step.preset == SLOT_ORDER && info.preset != WHOLE_CARD))
            info.preset = step.preset;
    }
    info.undone = true;
    return info;
}

UndoCheck CardHistory::checkRedo() const {
    const AsHistoryUser asUser;
    std::optional<StepRecord> r = impl_->newest(true);
    if (!r)
        throw HistoryError("There is nothing to redo on this card");
    const std::vector<std::string> lost = impl_->redoLoss(*r);
    impl_->onlyExactly(*r, lost, "redone");
    return {infoOf(*r, 0), lost};
}

StepInfo CardHistory::redo(const UndoCheck& checked, LossAllowed allowed, Progress& progress) {
    Impl& h = *impl_;
    const AsHistoryUser asUser;
    if (!h.exists())
        throw HistoryError("There is nothing to redo on this card");
    FolderLock lock(h.folder, h.waitHooks());
    std::optional<StepRecord> found = h.newest(true);
    if (!found)
        throw HistoryError("There is nothing to redo on this card");
    StepRecord r = *found;
    if (r.id != checked.step.id)
        throw HistoryError(CHANGED_MEANWHILE);
    const std::vector<std::string> changed = h.redoLoss(r);
    h.onlyExactly(r, changed, "redone");
    if (!changed.empty() && allowed == LossAllowed::None)
        throw HistoryError("Redoing step " + std::to_string(r.id) +
                           " would lose what changed since: " + changed.front());
    if (allowed == LossAllowed::AsChecked && changed != checked.wouldBeLost)
        throw HistoryError(CHANGED_MEANWHILE);
    const CheckedBackup snapshot = h.readSnapshot(r, h.redoPath(r.id), progress);
    h.checkOwnSnapshot(r, snapshot, r.undoneFrom);
    if (!r.redoing) {
        // Known before the first write, so that a redo stopped part way is known as its own.
        r.redoneFrom = hashedOnCard(h.card, eachOnce(r.before, r.undoneFrom));
        r.redoing = true;
        h.save(r);
    }
    h.writeBack(snapshot, r.preset, progress, false, r.alsoPresets);
    r.after = h.stateAfter(r);
    r.undone = false;
    r.undoing = false;
    r.redoing = false;
    r.undoneAt = 0;
    r.doneAt = Impl::nextOrder(h.records());
    r.redoneFrom.clear();
    h.save(r);
    std::remove(h.redoPath(r.id).c_str());
    return infoOf(r, 0);
}

std::optional<StepInfo> CardHistory::putBackPending() const {
    const AsHistoryUser asUser;
    std::optional<StepInfo> pending;
    for (const StepRecord& r : impl_->records())
        if (r.puttingBack)
            pending = infoOf(r, 0);
    return pending;
}

StepInfo CardHistory::finishPuttingBack(int id, Progress& progress) {
    Impl& h = *impl_;
    const AsHistoryUser asUser;
    FolderLock lock(h.folder, h.waitHooks());
    const StepRecord r = h.record(id);
    if (!r.puttingBack)
        throw HistoryError(CHANGED_MEANWHILE);
    h.writeBack(h.readSnapshot(r, h.beforePath(r.id), progress), r.preset, progress, true,
                r.alsoPresets);
    h.removeStep(r.id);
    return infoOf(r, 0);
}

std::uint64_t CardHistory::bytesUsed() const {
    const AsHistoryUser asUser;
    std::uint64_t total = 0;
    impl_->stepBytes(&total);
    return total;
}

std::uint64_t CardHistory::limit() const {
    const AsHistoryUser asUser;
    return impl_->limit();
}

void CardHistory::setLimit(std::uint64_t bytes) {
    Impl& h = *impl_;
    const AsHistoryUser asUser;
    h.makeFolder("the limit was not changed");
    FolderLock lock(h.folder, h.waitHooks());
    writeHistoryFile(h.folder + "/" + LIMIT_FILE, nlohmann::json{{"limit", bytes}}.dump() + "\n");
    h.keepWithinLimit();
}
