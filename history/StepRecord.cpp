// SPDX-License-Identifier: GPL-3.0-or-later
// A step's record file.
#include "history/StepRecord.h"

#include "backup/BackupManifest.h"
#include "history/History.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#if defined(_WIN32)
#include <io.h>
#endif

using json = nlohmann::ordered_json;

namespace {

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

std::string failure(const std::string& what, const std::string& path) {
    return "Could not " + what + " " + path + ": " + std::strerror(errno);
}

} // namespace

std::string StepRecord::describe() const {
    if (setting.empty())
        return what;
    return setting + ": " + from + " \u2192 " + to;
}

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
             {"undoneAt", r.undoneAt},
             {"before", piecesJson(r.before)},
             {"after", piecesJson(r.after)}};
    if (r.loadsLoop)
        doc["loadsLoop"] = *r.loadsLoop;
    if (r.undoing)
        doc["undoing"] = true;
    if (r.puttingBack)
        doc["puttingBack"] = true;
    return doc.dump(2) + "\n";
}

StepRecord recordFromJson(const std::string& text) {
    try {
        const json doc = json::parse(text);
        StepRecord r;
        r.id = doc.at("id").get<int>();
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
        r.undoing = doc.value("undoing", false);
        r.puttingBack = doc.value("puttingBack", false);
        r.before = piecesFrom(doc.at("before"));
        r.after = piecesFrom(doc.at("after"));
        return r;
    } catch (const json::exception& e) {
        throw HistoryError(std::string("a step record is damaged: ") + e.what());
    } catch (const BackupError& e) {
        throw HistoryError(std::string("a step record is damaged: ") + e.what());
    }
}

void writeFileAtomically(const std::string& path, const std::string& text) {
    const std::string temp = path + ".partial";
    // The file is made anew, never opened through whatever lies at its name: a link planted
    // there (to the card, say) would have the record written over what it points to.
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
#if defined(_WIN32)
    const int fd = ::_open(temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, 0666);
#else
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
#endif
    if (fd < 0)
        throw HistoryError(failure("create", temp));
    std::size_t done = 0;
    bool written = true;
    while (written && done < text.size()) {
        const auto n = ::write(fd, text.data() + done, static_cast<unsigned>(text.size() - done));
        written = n > 0;
        if (written)
            done += static_cast<std::size_t>(n);
    }
#if defined(_WIN32)
    written = written && ::_commit(fd) == 0;
#else
    written = written && ::fsync(fd) == 0;
#endif
    const std::string why = written ? std::string() : failure("write", path);
    ::close(fd);
    // A record is saved again as its step goes on: the rename must replace it, which the C
    // library's rename does not do on Windows.
    std::error_code renamed;
    if (written)
        std::filesystem::rename(temp, path, renamed);
    if (!written || renamed) {
        const std::string message =
            written ? "Could not write " + path + ": " + renamed.message() : why;
        std::remove(temp.c_str());
        throw HistoryError(message);
    }
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw HistoryError(failure("read", path));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
