// SPDX-License-Identifier: GPL-3.0-or-later
// Private files on Linux and macOS: mode 0600 files in mode 0700 folders of this user, every
// check made on the open descriptor so that nothing can be swapped in between.
#include "DiskIO/protocol/PrivateFiles.h"
#include "DiskIO/system/PosixDescriptor.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace PrivateFiles {
namespace {

// Makes, checks and reads the private folder and file through POSIX calls. The folder and the file
// to be read are opened without following a final link, and then the descriptor, not the name, is
// asked for type, owner and mode. A missing file on reading and an existing one on creating are
// ordinary return values; other failures throw, with NotPrivate kept for a file of the wrong kind,
// owner or mode. Descriptors close at the end of their scope, also when a check throws.
std::string modeText(mode_t mode) {
    char text[8];
    // The mask drops the file type bits, so a st_mode of 0100644 gives "0644".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

using Descriptor = PosixDescriptor;

} // namespace

void preparePrivateFolder(const std::string& folder) {
    const std::filesystem::path path(folder);
    std::error_code ignored;
    // An error here can be dropped: if the parent is still missing, mkdir fails and its errno
    // supplies the message.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ignored);
    // A folder that already exists goes on to the same checks as a new one.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw BrokerKeyError("Cannot make the folder " + folder + ": " + std::strerror(errno));
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISDIR(status.st_mode))
        throw BrokerKeyError("The broker key's folder " + folder + " is not a folder");
    if (status.st_uid != ::geteuid())
        throw BrokerKeyError("The broker key's folder " + folder + " belongs to another user");
    // Runs only after the owner test, so another user's folder is never changed. Mode 0755 leaves
    // 055 under the mask and is set to 0700; mode 0700 leaves 0 and is not touched.
    if ((status.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0)
        throw BrokerKeyError("Cannot make the folder " + folder +
                             " private: " + std::strerror(errno));
}

namespace {

FileIdentity identityFrom(const struct stat& status) {
#if defined(__APPLE__)
    const timespec& modified = status.st_mtimespec;
#else
    const timespec& modified = status.st_mtim;
#endif
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size),
            static_cast<std::int64_t>(modified.tv_sec) * 1000000000 + modified.tv_nsec};
}

} // namespace

std::optional<std::string> readPrivateFile(const std::string& path, std::size_t limit,
                                           FileIdentity* identity) {
    // Not blocking: a FIFO planted under the name must not hold the program.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        if (errno == ELOOP)
            throw NotPrivate("The broker key file " + path + " is a symbolic link");
        throw BrokerKeyError("Cannot read the broker key file " + path + ": " +
                             std::strerror(errno));
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        throw NotPrivate("The broker key file " + path + " is not a regular file");
    if (status.st_uid != ::geteuid())
        throw NotPrivate("The broker key file " + path + " belongs to another user");
    if ((status.st_mode & 077) != 0)
        throw NotPrivate("The broker key file " + path + " is open to other users (mode " +
                         modeText(status.st_mode) + ")");
    if (status.st_nlink != 1)
        throw NotPrivate("The broker key file " + path + " has other names (hard links)");
    if (identity)
        *identity = identityFrom(status);
    std::string content(limit, '\0');
    std::size_t size = 0;
    while (size < limit) {
        const ssize_t got = ::read(fd.get(), content.data() + size, limit - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw BrokerKeyError("Cannot read the broker key file " + path + ": " +
                                 std::strerror(errno));
        if (got == 0)
            break;
        size += static_cast<std::size_t>(got);
    }
    content.resize(size);
    return content;
}

void checkPrivateFolder(const std::string& folder) {
    const std::filesystem::path path(folder);
    if (!path.is_absolute())
        throw BrokerKeyError("The broker key's folder " + folder + " is not an absolute path");
    // Every folder on the way, the last one included, is itself and not a link to another.
    std::filesystem::path walked;
    for (const auto& part : path) {
        walked /= part;
        struct stat status {};
        if (::lstat(walked.c_str(), &status) != 0)
            throw BrokerKeyError("Cannot look at " + walked.string() + ": " + std::strerror(errno));
        if (S_ISLNK(status.st_mode))
            throw BrokerKeyError("The broker key's folder " + folder + " goes through a link (" +
                                 walked.string() + ")");
    }
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        throw BrokerKeyError("The broker key's folder " + folder + " is not a folder");
    if (status.st_uid != ::geteuid())
        throw BrokerKeyError("The broker key's folder " + folder + " belongs to another user");
    if ((status.st_mode & 077) != 0)
        throw BrokerKeyError("The broker key's folder " + folder +
                             " is open to other users (mode " + modeText(status.st_mode) + ")");
}

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return identityFrom(status);
}

bool createPrivateFile(const std::string& path, const std::string& content) {
    // O_EXCL makes the existence test and the creation one step: of two programs racing, one gets
    // the file and the other gets false.
    const Descriptor fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        if (errno == EEXIST)
            return false;
        throw BrokerKeyError("Cannot create the broker key file " + path + ": " +
                             std::strerror(errno));
    }
    // The umask can only take bits away; this makes sure of the rest.
    const bool written =
        ::fchmod(fd.get(), 0600) == 0 &&
        ::write(fd.get(), content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
        ::fsync(fd.get()) == 0;
    // The chain stops at its first failure, and the file is removed so that a later read does not
    // find partial content.
    if (!written) {
        ::unlink(path.c_str());
        throw BrokerKeyError("Cannot write the broker key file " + path);
    }
    return true;
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    // The strings of the entry point into this buffer, so it must live until the return has copied
    // pw_dir.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return "";
}

std::string localAppDataFolder() {
    const char* folder = std::getenv("LOCALAPPDATA");
    return folder && std::filesystem::path(folder).is_absolute() ? folder : "";
}

} // namespace PrivateFiles
