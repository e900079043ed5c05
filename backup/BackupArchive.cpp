// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/BackupArchive.h"

#include "DiskIO/system/FollowLinks.h"
#include "DiskIO/system/Interruption.h"
#include "backup/BackupManifest.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#if defined(_WIN32)
#include <io.h>
#endif

namespace {

// The data must be on the disk before the name points at them; mkstemp's private mode
// becomes the replaced file's, or the usual one for a new file (Windows keeps no such modes).
bool settle(int fd, std::optional<unsigned> mode) {
#if defined(_WIN32)
    (void)mode;
    return ::_commit(fd) == 0;
#else
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return ::fchmod(fd, mode ? *mode : 0666 & ~mask) == 0 && ::fsync(fd) == 0;
#endif
}

#if defined(_WIN32)
// Binary, or Windows would translate line ends inside the archive.
constexpr int READ_FLAGS = O_RDONLY | O_BINARY;
ssize_t readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
    if (::_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0)
        return -1;
    return ::_read(fd, buffer, static_cast<unsigned>(size));
}
#else
// Not blocking: a FIFO at the name is refused as no ordinary file rather than waited on.
constexpr int READ_FLAGS = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
ssize_t readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
    return ::pread(fd, buffer, size, static_cast<off_t>(offset));
}
#endif

// Where the next write goes, from the start of the file; -1 when the system refuses.
std::int64_t seekTo(int fd, std::uint64_t offset) {
#if defined(_WIN32)
    return ::_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET);
#else
    return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET);
#endif
}

std::int64_t position(int fd) {
#if defined(_WIN32)
    return ::_lseeki64(fd, 0, SEEK_CUR);
#else
    return ::lseek(fd, 0, SEEK_CUR);
#endif
}

#if defined(SYNC_FILE_RANGE_WRITE)
constexpr std::size_t WRITE_BACK_BYTES = 8 << 20;
#endif

std::string archiveError(struct archive* a) {
    const char* text = archive_error_string(a);
    return text ? text : "unknown error";
}

} // namespace

// As export does: a link is followed and the file it names replaced, keeping its mode.
ArchiveWriter::ArchiveWriter(const std::string& path, std::time_t mtime, Options options)
    : path_(followLinks(path)), mtime_(mtime), options_(options) {
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            throw BackupError("Will not write the backup over " + path +
                              ": it is not an ordinary file");
        mode_ = st.st_mode & 07777;
    }
    // A name of its own beside the target, so no other file is ever overwritten.
    std::string pattern = path_ + ".partial-XXXXXX";
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0)
        throw BackupError("Could not create a file beside " + path + ": " + std::strerror(errno));
    temp_ = pattern;
    try {
        // The rest begins after the room kept for the first entry (a hole until it is written).
        if (options_.firstEntryRoom > 0 && seekTo(fd_, options_.firstEntryRoom) < 0)
            throw BackupError("Could not write " + path + ": " + std::strerror(errno));
        open();
    } catch (...) {
        release();
        throw;
    }
}

// The format, the filter and its options must be set before archive_write_open_fd, which fixes
// them for the whole archive.
void ArchiveWriter::open() {
    archive_ = archive_write_new();
    if (!archive_)
        throw std::bad_alloc();
    check(archive_write_set_format_pax_restricted(archive_), "set up the tar format");
    check(archive_write_add_filter_zstd(archive_), "set up zstd");
    check(archive_write_set_filter_option(archive_, "zstd", "compression-level",
                                          std::to_string(options_.compressionLevel).c_str()),
          "set up zstd");
    if (options_.compressionThreads > 0) // a zstd without threads compresses on this one
        archive_write_set_filter_option(archive_, "zstd", "threads",
                                        std::to_string(options_.compressionThreads).c_str());
    // One byte as the unit of the last block means the compressed output is not padded to a full
    // block at its end.
    check(archive_write_set_bytes_in_last_block(archive_, 1), "set up the tar format");
    check(archive_write_open_fd(archive_, fd_), "start writing");
}

ArchiveWriter::~ArchiveWriter() {
    release();
}

void ArchiveWriter::release() {
    // The archive goes before the descriptor, since freeing an unfinished archive may still write
    // to it. Clearing both members afterwards keeps a second call from freeing or closing them
    // again.
    if (archive_)
        archive_write_free(archive_);
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_ && !temp_.empty())
        ::unlink(temp_.c_str());
    archive_ = nullptr;
    fd_ = -1;
}

void ArchiveWriter::check(long result, const char* what) {
    // Errors and warnings are both negative in libarchive, so a mere warning ends the backup too.
    if (result < ARCHIVE_OK)
        throw BackupError("Could not " + std::string(what) + " in " + path_ + ": " +
                          archiveError(archive_));
}

// The size goes into the tar header ahead of the data, so it must be known here, and the write
// calls that follow must add up to it.
void ArchiveWriter::beginFile(const std::string& name, std::uint64_t size) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(size));
    archive_entry_set_mtime(entry, mtime_, 0);
    const int result = archive_write_header(archive_, entry);
    // Freed before check, which may throw; the entry would leak otherwise.
    archive_entry_free(entry);
    check(result, "write");
}

void ArchiveWriter::write(ByteView data) {
    // A short count is a failure too, for example when more data come than beginFile announced. It
    // need not be negative, so ARCHIVE_FATAL is passed to make check throw.
    if (archive_write_data(archive_, data.data(), data.size()) !=
        static_cast<la_ssize_t>(data.size()))
        check(ARCHIVE_FATAL, "write");
    Interruption::countWrite();
    startWriteBack(data.size());
}

// The commit waits until the file is on the disk: what is written is sent on its way every few
// megabytes, so that the disk works while the rest is read and compressed.
void ArchiveWriter::startWriteBack(std::size_t written) {
#if defined(SYNC_FILE_RANGE_WRITE)
    // Counts the bytes before compression. With writes of 3 MiB the third brings the count to 9
    // MiB, past the limit of 8 MiB, and starts a write-back; the count then begins again at 0.
    unsentBytes_ += written;
    if (unsentBytes_ < WRITE_BACK_BYTES)
        return;
    unsentBytes_ = 0;
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE); // advice only: a failure costs nothing
#else
    (void)written;
#endif
}

void ArchiveWriter::finishStream() {
    if (!archive_)
        return;
    check(archive_write_close(archive_), "finish");
    archive_write_free(archive_);
    archive_ = nullptr;
}

std::uint64_t ArchiveWriter::roomFor(std::uint64_t size) {
    // The entry's tar blocks (its header, a pax header at most, its data in whole blocks), and
    // more than zstd adds to data it cannot compress, and the skippable frame's header.
    const std::uint64_t tar = size + 4 * 512;
    return tar + tar / 128 + 1024;
}

namespace {

la_ssize_t appendTo(struct archive*, void* bytes, const void* data, std::size_t size) {
    auto& out = *static_cast<std::vector<std::uint8_t>*>(bytes);
    const auto* from = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), from, from + size);
    return static_cast<la_ssize_t>(size);
}

// One entry as tar lays it out, in memory, without the end of the archive.
std::vector<std::uint8_t> tarEntry(const std::string& name, ByteView data, std::time_t mtime) {
    std::vector<std::uint8_t> tar;
    std::unique_ptr<struct archive, int (*)(struct archive*)> a(archive_write_new(),
                                                                archive_write_free);
    archive_entry* entry = archive_entry_new();
    if (!a || !entry)
        throw std::bad_alloc();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
    archive_entry_set_mtime(entry, mtime, 0);
    const bool written =
        archive_write_set_format_pax_restricted(a.get()) == ARCHIVE_OK &&
        archive_write_set_bytes_in_last_block(a.get(), 1) == ARCHIVE_OK &&
        archive_write_open(a.get(), &tar, nullptr, appendTo, nullptr) == ARCHIVE_OK &&
        archive_write_header(a.get(), entry) == ARCHIVE_OK &&
        archive_write_data(a.get(), data.data(), data.size()) ==
            static_cast<la_ssize_t>(data.size()) &&
        archive_write_close(a.get()) == ARCHIVE_OK;
    archive_entry_free(entry);
    // The end of the archive is two blocks of zeros, which the rest of the file carries.
    constexpr std::size_t END = 2 * 512;
    if (!written || tar.size() < END || tar.size() % 512 != 0 ||
        std::any_of(tar.end() - END, tar.end(), [](std::uint8_t b) { return b != 0; }))
        throw BackupError(std::string("Could not lay out ") + name + " as a tar entry");
    tar.resize(tar.size() - END);
    return tar;
}

} // namespace

void ArchiveWriter::writeFirst(const std::string& name, ByteView data) {
    if (options_.firstEntryRoom == 0 || firstWritten_)
        throw BackupError("Could not write " + path_ + ": no room is kept for " + name);
    finishStream();
    const std::vector<std::uint8_t> tar = tarEntry(name, data, mtime_);
    if (seekTo(fd_, 0) != 0)
        throw BackupError("Could not write " + path_ + ": " + std::strerror(errno));
    // Compressed on its own, as one zstd frame at the start of the file.
    {
        std::unique_ptr<struct archive, int (*)(struct archive*)> z(archive_write_new(),
                                                                    archive_write_free);
        archive_entry* entry = archive_entry_new();
        if (!z || !entry)
            throw std::bad_alloc();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        const bool written = archive_write_set_format_raw(z.get()) == ARCHIVE_OK &&
                             archive_write_add_filter_zstd(z.get()) == ARCHIVE_OK &&
                             archive_write_set_filter_option(
                                 z.get(), "zstd", "compression-level",
                                 std::to_string(options_.compressionLevel).c_str()) == ARCHIVE_OK &&
                             archive_write_set_bytes_in_last_block(z.get(), 1) == ARCHIVE_OK &&
                             archive_write_open_fd(z.get(), fd_) == ARCHIVE_OK &&
                             archive_write_header(z.get(), entry) == ARCHIVE_OK &&
                             archive_write_data(z.get(), tar.data(), tar.size()) ==
                                 static_cast<la_ssize_t>(tar.size()) &&
                             archive_write_close(z.get()) == ARCHIVE_OK;
        archive_entry_free(entry);
        if (!written)
            throw BackupError("Could not write " + path_ + ": " + archiveError(z.get()));
    }
    const std::int64_t end = position(fd_);
    constexpr std::uint64_t SKIPPABLE_HEADER = 8;
    if (end < 0 || static_cast<std::uint64_t>(end) + SKIPPABLE_HEADER > options_.firstEntryRoom)
        throw BackupError("Could not write " + path_ + ": " + name +
                          " does not fit the room kept for it");
    // The rest of the room: a skippable frame (its magic number, then the length of what
    // follows, little-endian), whose content is the hole left there.
    const std::uint64_t skipped =
        options_.firstEntryRoom - static_cast<std::uint64_t>(end) - SKIPPABLE_HEADER;
    std::uint8_t header[SKIPPABLE_HEADER] = {0x50, 0x2a, 0x4d, 0x18};
    for (int i = 0; i < 4; ++i)
        header[4 + i] = static_cast<std::uint8_t>(skipped >> (8 * i));
    if (::write(fd_, header, sizeof header) != static_cast<ssize_t>(sizeof header))
        throw BackupError("Could not write " + path_ + ": " + std::strerror(errno));
    firstWritten_ = true;
}

void ArchiveWriter::commit() {
    if (options_.firstEntryRoom > 0 && !firstWritten_)
        throw BackupError("Could not write " + path_ + ": the room kept at its start is empty");
    finishStream();
    if (!settle(fd_, mode_))
        throw BackupError("Could not write " + path_ + ": " + std::strerror(errno));
    // Over a file of the same name too: the C library's rename refuses that on Windows.
    std::error_code renamed;
    std::filesystem::rename(temp_, path_, renamed);
    if (renamed)
        throw BackupError("Could not write " + path_ + ": " + renamed.message());
    committed_ = true;
}

PrivateCopy::PrivateCopy() : PrivateCopy(std::filesystem::temp_directory_path().string()) {}

PrivateCopy::PrivateCopy(const std::string& folder) : folder_(folder) {
    std::string pattern = (std::filesystem::path(folder) / "cuebench-backup-XXXXXX").string();
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0)
        throw BackupError("Could not make a private copy of the backup in " + folder_ + ": " +
                          std::strerror(errno));
    ::unlink(pattern.c_str());
}

PrivateCopy::~PrivateCopy() {
    ::close(fd_);
}

void PrivateCopy::append(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t done = ::write(fd_, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            throw BackupError("Could not make a private copy of the backup in " + folder_ + ": " +
                              std::strerror(done < 0 ? errno : ENOSPC));
        data += done;
        size -= static_cast<std::size_t>(done);
    }
}

void PrivateCopy::readAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) const {
    while (size > 0) {
        const ssize_t got = ::readAt(fd_, data, size, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw BackupError("Could not read the private copy in " + folder_ + ": " +
                              std::strerror(got < 0 ? errno : EIO));
        data += got;
        offset += static_cast<std::uint64_t>(got);
        size -= static_cast<std::size_t>(got);
    }
}

struct ArchiveReader::Source {
    int fd = -1;
    bool owned = false;
    std::uint64_t offset = 0;
    PrivateCopy* copy = nullptr;
    std::vector<std::uint8_t> buffer; // sized to the file, at most 1 MiB, when it is opened
    std::string error;                // why the last read failed, thrown once libarchive returns
    bool copyFailed = false;          // the private copy could not be made: not the file's fault

    ~Source() {
        if (owned)
            ::close(fd);
    }
    // libarchive is C: nothing may be thrown through it.
    static la_ssize_t read(struct archive*, void* self, const void** block) {
        Source& s = *static_cast<Source*>(self);
        ssize_t got;
        do
            got = readAt(s.fd, s.buffer.data(), s.buffer.size(), s.offset);
        while (got < 0 && errno == EINTR);
        if (got < 0) {
            s.error = std::strerror(errno);
            return -1;
        }
        if (s.copy && got > 0) {
            try {
                s.copy->append(s.buffer.data(), static_cast<std::size_t>(got));
            } catch (const BackupError& e) {
                s.error = e.what();
                s.copyFailed = true;
                return -1;
            }
        }
        s.offset += static_cast<std::uint64_t>(got);
        *block = s.buffer.data();
        return got;
    }
};

ArchiveReader::ArchiveReader(const std::string& path, PrivateCopy* copy)
    : path_(path), source_(std::make_unique<Source>()), archive_(nullptr, archive_read_free) {
    const int fd = ::open(path.c_str(), READ_FLAGS);
    struct stat st {};
    // The check is made on the open descriptor, not on the path, so it concerns the very file that
    // will be read.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const std::string why = fd < 0 ? std::strerror(errno) : "it is not an ordinary file";
        if (fd >= 0)
            ::close(fd);
        throw BackupError("Could not open the backup " + path + ": " + why);
    }
    source_->fd = fd;
    // From here Source closes the descriptor, also when open() throws, because the members already
    // built are still destroyed.
    source_->owned = true;
    source_->copy = copy;
    fileSize_ = static_cast<std::uint64_t>(st.st_size);
    open();
}

ArchiveReader::ArchiveReader(const PrivateCopy& copy, const std::string& path)
    : path_(path), source_(std::make_unique<Source>()), archive_(nullptr, archive_read_free) {
    source_->fd = copy.fd();
    struct stat st {};
    if (::fstat(copy.fd(), &st) == 0)
        fileSize_ = static_cast<std::uint64_t>(st.st_size);
    open();
}

// Defined here, where Source is a complete type, as destroying source_ requires.
ArchiveReader::~ArchiveReader() = default;

void ArchiveReader::open() {
    // A small snapshot's few blocks need no megabyte to be read through.
    source_->buffer.resize(
        static_cast<std::size_t>(std::clamp<std::uint64_t>(fileSize_, 64 << 10, 1 << 20)));
    archive_.reset(archive_read_new());
    if (!archive_)
        throw std::bad_alloc();
    archive_read_support_filter_zstd(archive_.get());
    archive_read_support_format_tar(archive_.get());
    if (archive_read_open(archive_.get(), source_.get(), nullptr, Source::read, nullptr) !=
        ARCHIVE_OK)
        fail("cannot be read");
}

void ArchiveReader::fail(const std::string& what) {
    // A full folder for the copy says so, rather than that the file was damaged.
    if (source_->copyFailed)
        throw BackupError(source_->error);
    const std::string why = source_->error.empty() ? archiveError(archive_.get()) : source_->error;
    throw BackupError("The backup " + path_ + " " + what + ": " + why);
}

std::optional<ArchiveReader::Entry> ArchiveReader::next() {
    archive_entry* entry = nullptr;
    const int result = archive_read_next_header(archive_.get(), &entry);
    if (result == ARCHIVE_EOF)
        return std::nullopt;
    if (result != ARCHIVE_OK)
        fail("is damaged or cut short");
    const char* name = archive_entry_pathname(entry);
    const la_int64_t size = archive_entry_size(entry);
    // The last value is true only for a regular file without holes whose header states a size. A
    // missing name becomes an empty one, and a missing or negative size becomes 0.
    return Entry{name ? name : "", size > 0 ? static_cast<std::uint64_t>(size) : 0,
                 archive_entry_filetype(entry) == AE_IFREG &&
                     archive_entry_sparse_count(entry) == 0 && archive_entry_size_is_set(entry)};
}

std::size_t ArchiveReader::read(std::uint8_t* buffer, std::size_t size) {
    std::size_t filled = 0;
    // archive_read_data may return less than was asked, so this repeats until the buffer is full
    // or the entry ends. An entry of 10 bytes read with a size of 4096 returns 10, and the next
    // call returns 0.
    while (filled < size) {
        const la_ssize_t got = archive_read_data(archive_.get(), buffer + filled, size - filled);
        if (got < 0)
            fail("is damaged or cut short");
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

void ArchiveReader::skip() {
    if (archive_read_data_skip(archive_.get()) != ARCHIVE_OK)
        fail("is damaged or cut short");
}

std::uint64_t ArchiveReader::compressedBytesRead() {
    // Filter -1 is the one nearest the file, so this counts bytes before decompression and can be
    // set against fileSize_.
    return static_cast<std::uint64_t>(archive_filter_bytes(archive_.get(), -1));
}
