// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/LoopJournal.h"

#include "DiskIO/format/DiskObject.h"
#include "DiskIO/system/FileLock.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#if defined(_WIN32)
#include <io.h>
#endif

namespace LoopJournal {

namespace {

constexpr std::string_view MAGIC = "cuebench loop journal 1";
// A journal is a few lines per loop: anything larger is not one of ours.
constexpr off_t LARGEST = 1 << 20;
// How long a transaction waits for another program's turn at a journal: a moment, since each
// holds it for one small file's write. Not getting it leaves the mark out, which only costs
// overviews read again.
constexpr std::chrono::milliseconds LOCK_WAIT{200};
constexpr const char* WRITING = "writing ";
constexpr const char* STATE = "state ";

using Loop = std::pair<int, int>;

struct Journal {
    std::string medium;
    std::string stamp; // STATE and the medium's state, or WRITING and a transaction's marker
    std::string epoch;
    std::map<Loop, std::uint64_t> generations;
};

// This program's open transactions, by medium.
struct Open {
    std::string marker;
    std::set<Loop> loops;
    bool all = false;
};
std::map<std::string, Open>& openWrites() {
    static std::map<std::string, Open> open;
    return open;
}

std::string randomHex() {
    std::random_device random;
    const std::uint64_t value = (std::uint64_t{random()} << 32) ^ random();
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string fileOf(const std::string& folder, const std::string& medium) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : medium) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 1099511628211ull;
    }
    char name[40];
    std::snprintf(name, sizeof name, "loops-%016llx", static_cast<unsigned long long>(hash));
    return (std::filesystem::path(folder) / name).string();
}

std::optional<Journal> parse(const std::string& text, const std::string& medium) {
    std::istringstream in(text);
    std::string line;
    Journal journal;
    if (!std::getline(in, line) || line != MAGIC || !std::getline(in, journal.medium) ||
        journal.medium != medium || !std::getline(in, journal.stamp) ||
        !std::getline(in, journal.epoch) || journal.epoch.size() != 16)
        return std::nullopt;
    int slot = 0, loop = 0;
    std::uint64_t generation = 0;
    while (in >> slot >> loop >> generation)
        journal.generations[{slot, loop}] = generation;
    if (!in.eof())
        return std::nullopt;
    return journal;
}

// Opened without following a link, a regular file only, of a bounded size.
std::optional<Journal> readJournal(const std::string& path, const std::string& medium) {
#if defined(_WIN32)
    const int fd = ::_open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
#endif
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < LARGEST) {
        text.resize(static_cast<std::size_t>(st.st_size));
        const auto got = ::read(fd, text.data(), static_cast<unsigned>(text.size()));
        if (got < 0 || static_cast<std::size_t>(got) != text.size())
            text.clear();
    }
    ::close(fd);
    return parse(text, medium);
}

// The folder is the user's own: nobody else needs to see what their loops look like. Root
// makes nothing in another user's folder (the tool under sudo, in the user's cache folder,
// would leave files there that the user's editor could not change: its changes go unmarked,
// which only costs overviews read again).
bool makeFolder(const std::string& folder) {
    std::error_code error;
#if !defined(_WIN32)
    std::filesystem::path existing = folder;
    while (!existing.empty() && !std::filesystem::exists(existing, error))
        existing = existing.parent_path();
    struct stat st {};
    if (existing.empty() || ::stat(existing.c_str(), &st) != 0 ||
        (::geteuid() == 0 && st.st_uid != 0))
        return false;
#endif
    if (std::filesystem::create_directories(folder, error))
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
    return !error;
}

// Taken, when it comes within a moment, before the journal is changed.
bool waitForLock(FileLock& lock) {
    if (!lock.opened())
        return false;
    const auto until = std::chrono::steady_clock::now() + LOCK_WAIT;
    while (!lock.tryLock()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Written beside its place and renamed over it: a reader finds the old journal or the new one.
bool writeJournal(const std::string& path, const Journal& journal) {
    std::error_code error;
    std::ostringstream out;
    out << MAGIC << '\n'
        << journal.medium << '\n'
        << journal.stamp << '\n'
        << journal.epoch << '\n';
    for (const auto& [loop, generation] : journal.generations)
        out << loop.first << ' ' << loop.second << ' ' << generation << '\n';
    const std::string text = out.str();
    const std::string temporary = path + ".new-" + randomHex();
#if defined(_WIN32)
    const int fd = ::_open(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, 0600);
#else
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
#endif
    if (fd < 0)
        return false;
    const auto wrote = ::write(fd, text.data(), static_cast<unsigned>(text.size()));
    const bool written = wrote >= 0 && static_cast<std::size_t>(wrote) == text.size();
    ::close(fd);
    if (written)
        std::filesystem::rename(temporary, path, error);
    if (!written || error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

std::string tokenOf(const Journal& journal, const Loop& loop) {
    const auto found = journal.generations.find(loop);
    return journal.epoch + ":" +
           std::to_string(found == journal.generations.end() ? 0 : found->second);
}

} // namespace

std::optional<std::string> loopToken(const std::string& folder, DiskObject& disk, int slot,
                                     int loop) {
    const std::optional<MediumStamp> stamp = disk.mediumStamp();
    if (folder.empty() || !stamp)
        return std::nullopt;
    const std::string path = fileOf(folder, stamp->medium);
    if (const auto open = openWrites().find(stamp->medium); open != openWrites().end()) {
        // Our own transaction is writing: the loops it writes may be half written.
        if (open->second.all || open->second.loops.count({slot, loop}))
            return std::nullopt;
        const std::optional<Journal> journal = readJournal(path, stamp->medium);
        if (!journal || journal->stamp != WRITING + open->second.marker)
            return std::nullopt;
        return tokenOf(*journal, {slot, loop});
    }
    if (const std::optional<Journal> journal = readJournal(path, stamp->medium);
        journal && journal->stamp == STATE + stamp->state)
        return tokenOf(*journal, {slot, loop});
    // Written by something that left no mark: what the medium holds now starts a new epoch. A
    // transaction of another program that is writing meanwhile finds its mark gone at its end,
    // and starts another.
    if (!makeFolder(folder))
        return std::nullopt;
    FileLock lock(path + ".lock");
    if (!lock.opened() || !lock.tryLock())
        return std::nullopt;
    const std::optional<MediumStamp> now = disk.mediumStamp();
    if (!now || now->medium != stamp->medium)
        return std::nullopt;
    if (const std::optional<Journal> journal = readJournal(path, now->medium);
        journal && journal->stamp == STATE + now->state)
        return tokenOf(*journal, {slot, loop});
    const Journal fresh{now->medium, STATE + now->state, randomHex(), {}};
    if (!writeJournal(path, fresh))
        return std::nullopt;
    return tokenOf(fresh, {slot, loop});
}

std::optional<std::string> tokenOnceWritten(const std::string& folder, DiskObject& disk, int slot,
                                            int loop) {
    const std::optional<MediumStamp> stamp = disk.mediumStamp();
    if (folder.empty() || !stamp)
        return std::nullopt;
    const auto open = openWrites().find(stamp->medium);
    if (open == openWrites().end())
        return std::nullopt;
    const std::optional<Journal> journal =
        readJournal(fileOf(folder, stamp->medium), stamp->medium);
    if (!journal || journal->stamp != WRITING + open->second.marker)
        return std::nullopt;
    return tokenOf(*journal, {slot, loop});
}

Writes::~Writes() {
    // Left without its end (a transaction that failed): the mark stays, and the medium's next
    // look starts a new epoch.
    if (disk_)
        openWrites().erase(medium_);
}

void Writes::begin(const std::string& folder, DiskObject& disk, const std::set<Loop>& loops,
                   bool allLoops) {
    if (disk_ || folder.empty())
        return;
    const std::optional<MediumStamp> stamp = disk.mediumStamp();
    if (!stamp)
        return;
    const std::string path = fileOf(folder, stamp->medium);
    if (!makeFolder(folder))
        return;
    FileLock lock(path + ".lock");
    if (!waitForLock(lock))
        return;
    std::optional<Journal> journal = readJournal(path, stamp->medium);
    // Anything written since the last mark, by whatever, makes every loop new.
    if (!journal || journal->stamp != STATE + stamp->state || allLoops)
        journal = Journal{stamp->medium, {}, randomHex(), {}};
    for (const Loop& loop : loops)
        ++journal->generations[loop];
    const std::string marker = randomHex();
    journal->stamp = WRITING + marker;
    if (!writeJournal(path, *journal))
        return;
    disk_ = &disk;
    path_ = path;
    medium_ = stamp->medium;
    marker_ = marker;
    openWrites()[medium_] = Open{marker, loops, allLoops};
}

void Writes::end() {
    if (!disk_)
        return;
    DiskObject& disk = *disk_;
    disk_ = nullptr;
    openWrites().erase(medium_);
    // What the disk still buffers is written first: the stamp is the one its last write leaves.
    try {
        disk.flush();
    } catch (const std::exception&) {
        return;
    }
    const std::optional<MediumStamp> stamp = disk.mediumStamp();
    if (!stamp || stamp->medium != medium_)
        return;
    FileLock lock(path_ + ".lock");
    if (!waitForLock(lock))
        return;
    std::optional<Journal> journal = readJournal(path_, medium_);
    // Our mark gone: someone took the medium as they found it while this transaction wrote.
    if (!journal || journal->stamp != WRITING + marker_)
        journal = Journal{medium_, {}, randomHex(), {}};
    journal->stamp = STATE + stamp->state;
    writeJournal(path_, *journal);
}

} // namespace LoopJournal
