// SPDX-License-Identifier: GPL-3.0-or-later
// The history's files, made and read as only their user may.
#include "history/HistoryFiles.h"

#include "DiskIO/system/AmountText.h"
#include "DiskIO/system/Interruption.h"
#include "history/History.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/types.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif
#include <unistd.h>
#if defined(_WIN32)
#include <io.h>
#else
#include "DiskIO/system/PosixDescriptor.h"

#include <grp.h>
#include <pwd.h>
#endif

// Supplementary groups are set by a call outside POSIX that Linux (glibc's extensions) and
// macOS both have.
#if defined(_GNU_SOURCE) || defined(__APPLE__)
#define CUEBENCH_SETS_GROUPS 1
#endif

namespace {

// Decides which user owns the history and makes, checks, reads and replaces its files as that
// user. The user is worked out once; under sudo an AsHistoryUser scope switches the effective ids
// to that user, and the folder and lock checks compare owners with the same user. Problems with
// folders, records and the lock end in a HistoryError, while the two functions that describe a
// file return an empty text instead.
std::string why() {
    return std::strerror(errno);
}

#if !defined(_WIN32)
using Descriptor = PosixDescriptor;

// Takes the text only when all of it is a number: "12a" is refused because the parse stops at the
// a. The largest 32-bit value is refused too, since the calls that set ids can read it as -1,
// "leave unchanged".
std::optional<unsigned> numberFrom(const char* text) {
    if (!text || !*text)
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || value > 0xFFFFFFFEul)
        return std::nullopt;
    return static_cast<unsigned>(value);
}

// The effective user owns the history, except when root was reached through sudo: then it is the
// user named by SUDO_UID. Root proper, or a SUDO_UID that is missing, malformed or 0, keeps root's
// own ids.
HistoryUser findHistoryUser() {
    HistoryUser user;
    user.uid = ::geteuid();
    user.gid = ::getegid();
    if (user.uid != 0)
        return user;
    const std::optional<unsigned> uid = numberFrom(std::getenv("SUDO_UID"));
    if (!uid || *uid == 0)
        return user;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when there is no such user, leaving `found` null, so both are
    // tested. The strings `found` points at live in `buffer`. A home that is not an absolute path
    // counts as unknown.
    const bool known = ::getpwuid_r(*uid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
                       found && found->pw_dir && found->pw_dir[0] == '/';
    const std::optional<unsigned> gid = numberFrom(std::getenv("SUDO_GID"));
    user.uid = *uid;
    // SUDO_GID comes first, then the user's primary group, and last the uid's own number, so the
    // group is never left as root's by default.
    user.gid = gid ? *gid : known ? found->pw_gid : *uid;
    user.throughSudo = true;
    if (known)
        user.home = found->pw_dir;
    return user;
}

// The rights in force before the outermost scope switched them.
int scopes = 0;
gid_t savedGid = 0;
std::vector<gid_t> savedGroups;

// Failing this would leave the program unable to reach the card, not with more rights than
// it had: nothing is left to do about it.
void backToRoot() {
    // The uid must come back first, because only root may set the group and the supplementary
    // groups. This is the reverse of the order in which AsHistoryUser gives them up.
    if (::seteuid(0) != 0)
        return;
    if (::setegid(savedGid) != 0)
        return;
#if defined(CUEBENCH_SETS_GROUPS)
    if (::setgroups(savedGroups.size(), savedGroups.data()) != 0)
        return;
#endif
}

std::string modeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Why the folder open as `fd` cannot be the history's, or nothing: a folder of the user's that
// others may reach is made private first.
std::optional<std::string> folderFault(const std::string& folder, int fd, const struct stat& seen) {
    if (S_ISLNK(seen.st_mode))
        return "The history folder " + folder +
               " is a link, which is never followed; put a folder of your own there";
    if (!S_ISDIR(seen.st_mode))
        return "The history folder " + folder + " is not a folder";
    if (seen.st_uid != historyUser().uid)
        return "The history folder " + folder +
               " belongs to another user; only a folder of your own can hold your history";
    // Whatever reaches this line is a folder, and checkFolder passes -1 only for things that are
    // not. Mode 0750 masked with 077 leaves 050, so the folder is set to 0700; mode 0700 leaves 0
    // and is not touched.
    if ((seen.st_mode & 077) == 0 || (fd >= 0 && ::fchmod(fd, 0700) == 0))
        return std::nullopt;
    return "The history folder " + folder + " can be changed by other users (mode " +
           modeText(seen.st_mode) + ") and could not be made private: " + why();
}

std::optional<std::string> checkFolder(const std::string& folder) {
    struct stat seen {};
    // A folder that does not exist is no fault here. lstat looks at the name itself, so a link is
    // seen as a link and reported by folderFault.
    if (::lstat(folder.c_str(), &seen) != 0)
        return errno == ENOENT ? std::nullopt
                               : std::optional<std::string>("The history folder " + folder +
                                                            " cannot be reached: " + why());
    if (!S_ISDIR(seen.st_mode))
        return folderFault(folder, -1, seen);
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0)
        return "The history folder " + folder + " cannot be opened: " + why();
    // What was opened is what was looked at, not something swapped in between.
    if (opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino)
        return "The history folder " + folder + " changed while it was looked at";
    return folderFault(folder, fd.get(), opened);
}
#endif

} // namespace

const HistoryUser& historyUser() {
#if defined(_WIN32)
    static const HistoryUser user;
#else
    // Worked out on the first call and then fixed. AsHistoryUser calls this before it switches
    // anything, so the ids are never taken from a switched state.
    static const HistoryUser user = findHistoryUser();
#endif
    return user;
}

AsHistoryUser::AsHistoryUser() {
#if !defined(_WIN32)
    const HistoryUser& user = historyUser();
    // Scopes nest, and only the outermost one switches. The count moves only under sudo, and the
    // destructor tests in the same order, so both sides stay in step.
    if (!user.throughSudo || scopes++ > 0)
        return;
    savedGid = ::getegid();
    // The first call only asks for the number of groups, the second fills them in. An error (-1)
    // becomes 0, so the list is then empty rather than of a huge size.
    savedGroups.resize(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    if (!savedGroups.empty())
        savedGroups.resize(static_cast<std::size_t>(
            std::max(::getgroups(static_cast<int>(savedGroups.size()), savedGroups.data()), 0)));
#if defined(CUEBENCH_SETS_GROUPS)
    const gid_t group = user.gid;
    const bool grouped = ::setgroups(1, &group) == 0;
#else
    const bool grouped = true;
#endif
    // The uid goes last: once it is no longer root's, neither the groups nor the gid could be
    // changed.
    if (!grouped || ::setegid(user.gid) != 0 || ::seteuid(user.uid) != 0) {
        // Taken before backToRoot, whose own calls may overwrite errno.
        const std::string reason = why();
        backToRoot();
        // A constructor that throws gets no destructor call, so its count is taken back here;
        // otherwise the next scope would think itself nested and not switch.
        --scopes;
        throw HistoryError("The history cannot be kept as the user " + std::to_string(user.uid) +
                           " who ran sudo: " + reason);
    }
#endif
}

AsHistoryUser::~AsHistoryUser() {
#if !defined(_WIN32)
    if (!historyUser().throughSudo || --scopes > 0)
        return;
    backToRoot();
#endif
}

void prepareHistoryFolders(const std::vector<std::string>& folders) {
#if defined(_WIN32)
    for (const std::string& folder : folders) {
        std::error_code error;
        std::filesystem::create_directory(folder, error);
        if (error && !std::filesystem::is_directory(folder))
            throw HistoryError("The history folder " + folder +
                               " cannot be made: " + error.message());
    }
#else
    // mkdir makes one level only, so an outer folder must be listed before those inside it. Each
    // is checked before the next is made.
    for (const std::string& folder : folders) {
        // Made only where missing: a read-only file system refuses even a folder that exists.
        struct stat seen {};
        // EEXIST means that something appeared at the name after lstat looked. That is no error
        // yet: checkFolder judges what lies there, whoever made it.
        if (::lstat(folder.c_str(), &seen) != 0 && errno == ENOENT &&
            ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            throw HistoryError("The history folder " + folder + " cannot be made: " + why());
        if (auto fault = checkFolder(folder))
            throw HistoryError(*fault);
    }
#endif
}

void prepareDataFolder(const std::string& folder) {
#if defined(_WIN32)
    (void)folder;
#else
    // Unlike the history's own folders, this one may be reached through a link: there is no
    // O_NOFOLLOW.
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
        throw HistoryError("The data folder " + folder + " cannot be opened: " + why());
    // Write access for others is accepted with the sticky bit, as on 01777, since others then
    // cannot rename or remove entries that are not theirs.
    if ((st.st_mode & 022) == 0 || (st.st_mode & S_ISVTX) != 0)
        return;
    // Only the write bits of group and others are cleared, so 0775 becomes 0755 and reading stays
    // as it was. A folder of another user is not altered but refused below.
    if (st.st_uid == historyUser().uid && ::fchmod(fd.get(), st.st_mode & 07755) == 0)
        return;
    throw HistoryError("The data folder " + folder + " can be changed by other users (mode " +
                       modeText(st.st_mode) + "), who could swap the history's folders in it");
#endif
}

// Returns nothing only when the file does not exist; an empty file gives an empty text. Anything
// else that prevents a full read throws, so a caller cannot take a broken record for a missing
// one.
std::optional<std::string> readHistoryFile(const std::string& path, std::size_t limit) {
#if defined(_WIN32)
    const int fd = ::_open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
    // Not blocking: a FIFO at the name must not hold the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
#endif
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        if (errno == ELOOP)
            throw HistoryError(path + " is a link, which is never followed");
        throw HistoryError(path + " cannot be read: " + why());
    }
    struct stat st {};
    std::string text;
    // Faults are collected rather than thrown, so that the descriptor is closed on one path for
    // all of them.
    std::string fault;
    if (::fstat(fd, &st) != 0)
        fault = path + " cannot be read: " + why();
    else if (!S_ISREG(st.st_mode))
        fault = path + " is not a plain file";
    else if (static_cast<std::uint64_t>(st.st_size) > limit)
        fault = path + " is far larger than a history file can be (" +
                sizeText(static_cast<std::uint64_t>(st.st_size)) + ")";
    if (fault.empty()) {
        // Room for what fstat saw and a byte more, to see it end there; the size may grow after
        // fstat, and the room with it, but no more than the limit is read.
        text.resize(static_cast<std::size_t>(
                        std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), limit)) +
                    1);
        std::size_t size = 0;
        // With a limit of 100 and a file of 10 bytes the room is 11: one read brings 10, the next
        // finds the end. If the file grows, the room doubles to 22 and so on up to 101; a filled
        // 101st byte ends the loop and proves the file too large.
        while (size < text.size() || text.size() <= limit) {
            if (size == text.size())
                text.resize(std::min(limit + 1, 2 * text.size()));
            const auto got =
                ::read(fd, text.data() + size, static_cast<unsigned>(text.size() - size));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                fault = path + " cannot be read: " + why();
                break;
            }
            if (got == 0)
                break;
            size += static_cast<std::size_t>(got);
        }
        text.resize(size);
        if (fault.empty() && size > limit)
            fault = path + " is far larger than a history file can be";
    }
    ::close(fd);
    if (!fault.empty())
        throw HistoryError(fault);
    return text;
}

void writeHistoryFile(const std::string& path, const std::string& text) {
#if defined(_WIN32)
    const std::string temp = path + ".partial";
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    const int fd = ::_open(temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, 0666);
#else
    // A name of its own, made with O_EXCL and never through a link (mkstemp): nothing that
    // lies at a name in the folder is ever written through.
    std::string temp = path + ".partial-XXXXXX";
    const int fd = ::mkstemp(temp.data());
#endif
    if (fd < 0)
        throw HistoryError("Could not create a file beside " + path + ": " + why());
    std::size_t done = 0;
    bool written = true;
    // A write may take only part of the text, so the loop goes on from `done`. A result of 0
    // counts as a failure, which keeps the loop from running for ever.
    while (written && done < text.size()) {
        const auto n = ::write(fd, text.data() + done, static_cast<unsigned>(text.size() - done));
        written = n > 0;
        if (written)
            done += static_cast<std::size_t>(n);
    }
    Interruption::countWrite();
#if defined(_WIN32)
    written = written && ::_commit(fd) == 0;
#else
    // The text must reach the disk before the rename; otherwise a power cut could leave the name
    // pointing at a file without its content.
    written = written && ::fsync(fd) == 0;
#endif
    // Worded before close and unlink, which may change errno.
    const std::string failure = written ? std::string() : "Could not write " + path + ": " + why();
    ::close(fd);
    // A record is saved again as its step goes on: the rename must replace it, which the C
    // library's rename does not do on Windows. A link at the name is replaced, not followed.
    std::error_code renamed;
    if (written)
        std::filesystem::rename(temp, path, renamed);
    // Until the rename succeeds the old file is untouched, so on failure only the temporary file
    // has to go.
    if (!written || renamed) {
        ::unlink(temp.c_str());
        throw HistoryError(written ? "Could not write " + path + ": " + renamed.message()
                                   : failure);
    }
}

// Returns an open descriptor that the caller must close; the lock itself is not taken here. Each
// round tries to open the file, and only when it is missing makes one and goes round again, so a
// new file passes the same checks as an old one.
int openHistoryLock(const std::string& path) {
#if defined(_WIN32)
    (void)path;
    return -1;
#else
    for (int attempt = 0; attempt < 100; ++attempt) {
        Descriptor fd(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd.get() < 0 && errno == ELOOP)
            throw HistoryError("The history's lock file " + path +
                               " is a link, which is never followed; remove it");
        if (fd.get() < 0 && errno != ENOENT)
            throw HistoryError("The history's lock file " + path + " cannot be opened: " + why() +
                               "; remove whatever lies there");
        if (fd.get() >= 0) {
            struct stat st {};
            if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
                throw HistoryError("The history's lock file " + path +
                                   " is not a plain file; remove it");
            if (st.st_uid != historyUser().uid)
                throw HistoryError("The history's lock file " + path +
                                   " belongs to another user; remove it");
            // Hands the descriptor to the caller; without release it would be closed on return.
            return fd.release();
        }
        // Made under a name of its own and linked into place, so that two programs making it at
        // once lock the one file; the loser of the link opens the winner's.
        std::string temp = path + ".partial-XXXXXX";
        const Descriptor made(::mkstemp(temp.data()));
        if (made.get() < 0)
            throw HistoryError("The history's lock file " + path + " cannot be made: " + why());
        // link never replaces an existing name, so EEXIST means another program was first and
        // counts as success. The next round opens that program's file.
        const bool linked = ::link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST;
        const std::string reason = why();
        ::unlink(temp.c_str());
        if (!linked)
            throw HistoryError("The history's lock file " + path + " cannot be made: " + reason);
    }
    // Reached only when the name was missing in all 100 rounds, although each had just linked a
    // file there or found one.
    throw HistoryError("The history's lock file " + path + " keeps changing; nothing was changed");
#endif
}

// A text that differs once the file was replaced or written, for comparing with an earlier one. A
// replacing rename brings another inode, and the change time moves even when a write keeps the
// size and the modification time is set back. A missing file, a link or anything else not a plain
// file gives an empty text.
std::string fileVersion(const std::string& path) {
#if defined(_WIN32)
    (void)path;
    return {};
#else
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
#if defined(__APPLE__)
    const struct timespec modified = st.st_mtimespec, changed = st.st_ctimespec;
#else
    const struct timespec modified = st.st_mtim, changed = st.st_ctim;
#endif
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
           std::to_string(st.st_size) + ":" + std::to_string(modified.tv_sec) + "." +
           std::to_string(modified.tv_nsec) + ":" + std::to_string(changed.tv_sec) + "." +
           std::to_string(changed.tv_nsec);
#endif
}

std::string fileIdentity(const std::string& path) {
#if defined(_WIN32)
    (void)path;
    return {};
#else
    struct stat st {};
    // Follows links, unlike fileVersion, so an image reached through a link has the same identity
    // as by its own path.
    if (::stat(path.c_str(), &st) != 0)
        return {};
#if defined(__linux__)
    if (S_ISBLK(st.st_mode)) {
        // A loop device: the file behind it, as the kernel names it.
        const std::string entry = "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" +
                                  std::to_string(minor(st.st_rdev)) + "/loop/backing_file";
        // Only loop devices have this entry, so another block device yields an empty text and no
        // identity. The kernel ends the name with a newline, which is stripped to make it a usable
        // path.
        const auto backing = [&]() -> std::string {
            const Descriptor fd(::open(entry.c_str(), O_RDONLY | O_CLOEXEC));
            char name[4096];
            const ssize_t got = fd.get() < 0 ? -1 : ::read(fd.get(), name, sizeof name - 1);
            if (got <= 0)
                return {};
            std::string text(name, static_cast<std::size_t>(got));
            while (!text.empty() && text.back() == '\n')
                text.pop_back();
            return text;
        }();
        if (backing.empty() || backing.front() != '/')
            return {};
        // Confirmed to be a plain file first, so the call below cannot come back to this branch
        // and goes one level deep at most.
        struct stat file {};
        if (::stat(backing.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
            return {};
        return fileIdentity(backing);
    }
#endif
    if (!S_ISREG(st.st_mode))
        return {};
    std::string identity = "image file inode " + std::to_string(st.st_ino);
#if defined(__linux__) && defined(STATX_BTIME)
    // An inode number can be used again after a file is deleted; the birth time tells the new file
    // from the old. It is preferred to the device number, which may differ after the next mount.
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_INO | STATX_BTIME, &sx) == 0 &&
        (sx.stx_mask & STATX_BTIME))
        return identity + " born " + std::to_string(sx.stx_btime.tv_sec) + "." +
               std::to_string(sx.stx_btime.tv_nsec) + "\n";
#endif
    // Used where the file system gives no birth time or statx is not available.
    return identity + " on device " + std::to_string(st.st_dev) + "\n";
#endif
}
