// SPDX-License-Identifier: GPL-3.0-or-later
// A step's record file.
#include "history/StepRecord.h"

#include "backup/BackupManifest.h"
#include "history/History.h"

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

namespace {

// Each piece is written under the keys that piecesFrom asks for, its kind as a name rather than a
// number; a key renamed or dropped on one side alone makes written records unreadable.
json piecesJson(const std::vector<Member>& pieces) {
    json list = json::array();
    for (const Member& m : pieces)
        list.push_back({{"kind", Member::kindName(m.kind)},
                        {"preset", m.preset},
                        {"loop", m.loop},
                        {"layer", m.layer},
                        {"base", m.base},
                        {"firstSector", m.firstSector},
                        {"sectors", m.sectors},
                        {"sha256", m.sha256}});
    return list;
}

// The list's order is kept. Every key is required: at() throws on a missing one, and get() on a
// value of the wrong type, which recordFromJson turns into a HistoryError.
std::vector<Member> piecesFrom(const json& list) {
    std::vector<Member> pieces;
    for (const json& j : list) {
        Member m;
        m.kind = Member::kindNamed(j.at("kind").get<std::string>());
        m.preset = j.at("preset").get<int>();
        m.loop = j.at("loop").get<int>();
        m.layer = j.at("layer").get<int>();
        m.base = j.at("base").get<bool>();
        m.firstSector = j.at("firstSector").get<std::uint64_t>();
        m.sectors = j.at("sectors").get<std::uint64_t>();
        m.sha256 = j.at("sha256").get<std::string>();
        pieces.push_back(m);
    }
    return pieces;
}

} // namespace

std::string StepRecord::describe() const {
    if (setting.empty())
        return what;
    return setting + ": " + from + " \u2192 " + to;
}

// The keys in the first block are written for every record, the ones after it only when they
// differ from the field's default, so the reader has to accept their absence. `damaged` is not
// written: it describes a failed reading, not the step.
std::string recordToJson(const StepRecord& r) {
    json doc{{"id", r.id},
             {"time", static_cast<std::int64_t>(r.time)},
             {"preset", r.preset},
             {"what", r.what},
             {"setting", r.setting},
             {"from", r.from},
             {"to", r.to},
             {"unfinished", r.unfinished},
             {"undone", r.undone},
             {"doneAt", r.doneAt},
             {"undoneAt", r.undoneAt},
             {"before", piecesJson(r.before)},
             {"after", piecesJson(r.after)}};
    if (!r.undoneFrom.empty())
        doc["undoneFrom"] = piecesJson(r.undoneFrom);
    if (!r.redoneFrom.empty())
        doc["redoneFrom"] = piecesJson(r.redoneFrom);
    if (r.redoing)
        doc["redoing"] = true;
    // A missing key stands for "no loop", which keeps an unset optional apart from any number.
    if (r.loadsLoop)
        doc["loadsLoop"] = *r.loadsLoop;
    if (!r.alsoPresets.empty())
        doc["alsoPresets"] = r.alsoPresets;
    if (r.undoing)
        doc["undoing"] = true;
    if (r.puttingBack)
        doc["puttingBack"] = true;
    return doc.dump(2) + "\n";
}

// The record is returned only once all of it has been read, so a caller gets a whole record or a
// HistoryError, never one filled in part way.
StepRecord recordFromJson(const std::string& text) {
    try {
        const json doc = json::parse(text);
        StepRecord r;
        r.id = doc.at("id").get<int>();
        // The time passes through JSON as a 64-bit integer, whatever type time_t is on the
        // platform.
        r.time = static_cast<std::time_t>(doc.at("time").get<std::int64_t>());
        r.preset = doc.at("preset").get<int>();
        r.what = doc.at("what").get<std::string>();
        r.setting = doc.at("setting").get<std::string>();
        r.from = doc.at("from").get<std::string>();
        r.to = doc.at("to").get<std::string>();
        r.unfinished = doc.at("unfinished").get<bool>();
        r.undone = doc.at("undone").get<bool>();
        r.undoneAt = doc.at("undoneAt").get<std::uint64_t>();
        if (doc.contains("loadsLoop"))
            r.loadsLoop = doc.at("loadsLoop").get<int>();
        if (doc.contains("alsoPresets"))
            r.alsoPresets = doc.at("alsoPresets").get<std::vector<int>>();
        // value() gives the default for a missing key, as the writer leaves out a false flag, but
        // still throws when the key holds another type.
        r.undoing = doc.value("undoing", false);
        r.redoing = doc.value("redoing", false);
        // A record without this key gets 0 and so sorts before every step with a count of its own.
        r.doneAt = doc.value("doneAt", std::uint64_t{0});
        if (doc.contains("undoneFrom"))
            r.undoneFrom = piecesFrom(doc.at("undoneFrom"));
        if (doc.contains("redoneFrom"))
            r.redoneFrom = piecesFrom(doc.at("redoneFrom"));
        r.puttingBack = doc.value("puttingBack", false);
        // Both lists must be there even when empty: a missing one means a damaged record, while a
        // missing undoneFrom or redoneFrom just means an empty list.
        r.before = piecesFrom(doc.at("before"));
        r.after = piecesFrom(doc.at("after"));
        return r;
    } catch (const json::exception& e) {
        throw HistoryError(std::string("a step record is damaged: ") + e.what());
    } catch (const BackupError& e) {
        // Errors of the backup code met while reading the pieces take the same type and wording as
        // JSON errors.
        throw HistoryError(std::string("a step record is damaged: ") + e.what());
    }
}
