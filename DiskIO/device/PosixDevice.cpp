// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX half of PhysicalDisk: the device through a 64 KiB stdio buffer, flushed with fsync.
#include "DiskIO/device/RawDevice.h"
#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/system/Platform.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <iterator>
#include <optional>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <vector>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif
#include <unistd.h>

namespace {

constexpr std::size_t BUFFER_SIZE = 65536;

class PosixDevice final : public RawDevice {
  public:
    PosixDevice(const std::string& path, OpenMode mode) : path_(path) {
        // Without O_CREAT or O_TRUNC: a device or image is never created or emptied.
        const bool readOnly = mode == OpenMode::ReadOnly;
        const int fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
        if (fd < 0)
            throw DiskIOError::fromErrno("Could not open", path, errno);
        file_ = ::fdopen(fd, readOnly ? "rb" : "r+b");
        if (!file_) {
            const int error = errno;
            ::close(fd);
            throw DiskIOError::fromErrno("Could not open", path, error);
        }
        std::setvbuf(file_, nullptr, _IOFBF, BUFFER_SIZE);
        readOnly_ = readOnly;
        keepOutOfTheCache(fd);
    }

    ~PosixDevice() override {
        if (lockFd_ >= 0)
            ::close(lockFd_);
        std::fclose(file_);
    }

    void read(std::uint64_t offset, std::uint8_t* into, std::size_t n) override {
        seek(offset);
        std::size_t done = 0;
        while (done < n) { // a device may deliver fewer bytes than asked
            const std::size_t got = std::fread(into + done, 1, n - done, file_);
            if (got == 0) {
                if (std::ferror(file_)) {
                    const int error = errno;
                    std::clearerr(file_);
                    throw DiskIOError::fromErrno("Could not read", path_, error);
                }
                std::clearerr(file_);
                throw DiskIOError("Could not read " + path_ + ": it ends at byte " +
                                  std::to_string(offset + done) + ", before the sectors asked for");
            }
            done += got;
        }
    }

    void write(std::uint64_t offset, const std::uint8_t* from, std::size_t n) override {
        seek(offset);
        if (std::fwrite(from, 1, n, file_) != n) {
            const int error = errno;
            std::clearerr(file_);
            throw DiskIOError::fromErrno("Could not write", path_, error);
        }
    }

    void flush() override {
        if (readOnly_)
            return; // nothing was written
        if (std::fflush(file_) != 0) {
            const int error = errno;
            std::clearerr(file_);
            throw DiskIOError::fromErrno("Could not flush", path_, error);
        }
        // Without fsync the data stay in the system's cache until the last descriptor closes.
        if (::fsync(::fileno(file_)) != 0)
            throw DiskIOError::fromErrno("Could not flush", path_, errno);
        dropCachedPages();
    }

    // A file-size query reports 0 for a block device: seek to its end instead, then put the
    // descriptor back where the stream left it.
    std::uint64_t size() override {
        if (!readOnly_ && std::fflush(file_) != 0)
            throw DiskIOError::fromErrno("Could not flush", path_, errno);
        const int fd = ::fileno(file_);
        const off_t here = ::lseek(fd, 0, SEEK_CUR);
        const off_t end = ::lseek(fd, 0, SEEK_END);
        if (here < 0 || end < 0 || ::lseek(fd, here, SEEK_SET) < 0)
            throw DiskIOError::fromErrno("Could not find the size of", path_, errno);
        return static_cast<std::uint64_t>(end);
    }

    // flock: the lock goes with the open file, so it is released when the process ends,
    // however it ends, and it excludes other users' processes as well as the user's own.
    bool tryLock() override {
        if (lockFd_ < 0)
            lockFd_ = openMediumLockDescriptor(::fileno(file_));
        if (lockFd_ < 0)
            throw DiskIOError::fromErrno("Could not lock", path_, errno);
        if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
            // What the stream read before may have been changed by the program that held the
            // lock: the next read comes from the file again.
            std::fflush(file_);
            return true;
        }
        if (errno == EWOULDBLOCK || errno == EINTR)
            return false;
        throw DiskIOError::fromErrno("Could not lock", path_, errno);
    }

    // What the stream still buffers goes to the file first: the next program to take the lock
    // reads it there.
    void unlock() override {
        if (lockFd_ < 0)
            return;
        if (!readOnly_)
            std::fflush(file_);
        ::flock(lockFd_, LOCK_UN);
    }

    // An image file: its inode, and its size and times, which every write changes. A disk (on
    // Linux): the whole disk's device number, and its sequence number, which a new medium in
    // the reader changes, with the system's count of what was written to it since.
    std::optional<MediumStamp> stamp() override {
        struct stat st {};
        if (::fstat(::fileno(file_), &st) != 0)
            return std::nullopt;
        if (S_ISREG(st.st_mode))
            return MediumStamp{"file " + std::to_string(st.st_dev) + ":" +
                                   std::to_string(st.st_ino),
                               std::to_string(st.st_size) + " " + changeTimes(st)};
#if defined(__linux__)
        if (S_ISBLK(st.st_mode)) {
            std::string folder = "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" +
                                 std::to_string(minor(st.st_rdev));
            if (::access((folder + "/partition").c_str(), F_OK) == 0)
                folder += "/..";
            const std::optional<std::string> sequence = firstLine(folder + "/diskseq");
            const std::optional<std::string> counts = firstLine(folder + "/stat");
            if (!counts)
                return std::nullopt;
            // Only what writes change: reads (the editor's own among them) and the times move
            // the other fields all the time.
            std::istringstream fields(*counts);
            std::vector<std::string> field{std::istream_iterator<std::string>(fields), {}};
            std::string written;
            for (const std::size_t write : {4, 5, 6, 11, 12, 13}) // writes, then discards
                written += " " + (write < field.size() ? field[write] : std::string("-"));
            return MediumStamp{"disk " + firstLine(folder + "/dev").value_or(folder),
                               sequence.value_or("") + written};
        }
#endif
        return std::nullopt;
    }

  private:
    static std::string changeTimes(const struct stat& st) {
#if defined(__APPLE__)
        const struct timespec& modified = st.st_mtimespec;
        const struct timespec& changed = st.st_ctimespec;
#else
        const struct timespec& modified = st.st_mtim;
        const struct timespec& changed = st.st_ctim;
#endif
        return std::to_string(modified.tv_sec) + "." + std::to_string(modified.tv_nsec) + " " +
               std::to_string(changed.tv_sec) + "." + std::to_string(changed.tv_nsec);
    }

    static std::optional<std::string> firstLine(const std::string& path) {
        std::FILE* file = std::fopen(path.c_str(), "re");
        if (!file)
            return std::nullopt;
        char line[512];
        const bool read = std::fgets(line, sizeof line, file) != nullptr;
        std::fclose(file);
        if (!read)
            return std::nullopt;
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }

    // macOS has no advice to drop cached pages: there the descriptor bypasses the system's cache
    // from the start, so its writes leave no copy behind and its reads come from the device.
    static void keepOutOfTheCache([[maybe_unused]] int fd) {
        if (!Platform::isMacOS())
            return;
#ifdef __APPLE__
        ::fcntl(fd, F_NOCACHE, 1);
#endif
    }

    // Once written through, the system's cached copies of the pages go: what is read next comes
    // from the device itself, so reading back checks what the card holds.
    void dropCachedPages() {
#ifdef POSIX_FADV_DONTNEED
        ::posix_fadvise(::fileno(file_), 0, 0, POSIX_FADV_DONTNEED);
#endif
    }

    void seek(std::uint64_t offset) {
        if (::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0)
            throw DiskIOError::fromErrno("Could not seek in", path_, errno);
    }

    std::string path_;
    std::FILE* file_ = nullptr;
    bool readOnly_ = false;
    int lockFd_ = -1;
};

} // namespace

std::unique_ptr<RawDevice> openPosixDevice(const std::string& path, OpenMode mode) {
    return std::make_unique<PosixDevice>(path, mode);
}
