#include "backup/BackupArchive.h"

#include "backup/BackupManifest.h"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#if defined(_WIN32)
#include <io.h>
#endif

namespace {

// The data must be on the disk before the name points at them; mkstemp's private mode
// becomes the usual one for a new file (Windows keeps no such modes).
bool settle(int fd) {
#if defined(_WIN32)
    return ::_commit(fd) == 0;
#else
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return ::fchmod(fd, 0666 & ~mask) == 0 && ::fsync(fd) == 0;
#endif
}

std::string archiveError(struct archive* a) {
    const char* text = archive_error_string(a);
    return text ? text : "unknown error";
}

} // namespace

ArchiveWriter::ArchiveWriter(const std::string& path, std::time_t mtime)
    : path_(path), mtime_(mtime) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw BackupError("Will not write the backup over " + path +
                          ": it is not an ordinary file");
    // A name of its own beside the target, so no other file is ever overwritten.
    std::string pattern = path + ".partial-XXXXXX";
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0)
        throw BackupError("Could not create a file beside " + path + ": " + std::strerror(errno));
    temp_ = pattern;
    try {
        open();
    } catch (...) {
        release();
        throw;
    }
}

void ArchiveWriter::open() {
    archive_ = archive_write_new();
    if (!archive_)
        throw std::bad_alloc();
    check(archive_write_set_format_pax_restricted(archive_), "set up the tar format");
    check(archive_write_add_filter_zstd(archive_), "set up zstd");
    check(archive_write_set_filter_option(archive_, "zstd", "compression-level", "6"),
          "set up zstd");
    check(archive_write_set_bytes_in_last_block(archive_, 1), "set up the tar format");
    check(archive_write_open_fd(archive_, fd_), "start writing");
}

ArchiveWriter::~ArchiveWriter() {
    release();
}

void ArchiveWriter::release() {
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
    if (result < ARCHIVE_OK)
        throw BackupError("Could not " + std::string(what) + " in " + path_ + ": " +
                          archiveError(archive_));
}

void ArchiveWriter::beginFile(const std::string& name, std::uint64_t size) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(size));
    archive_entry_set_mtime(entry, mtime_, 0);
    const int result = archive_write_header(archive_, entry);
    archive_entry_free(entry);
    check(result, "write");
}

void ArchiveWriter::write(ByteView data) {
    if (archive_write_data(archive_, data.data(), data.size()) !=
        static_cast<la_ssize_t>(data.size()))
        check(ARCHIVE_FATAL, "write");
}

void ArchiveWriter::commit() {
    check(archive_write_close(archive_), "finish");
    if (!settle(fd_) || ::rename(temp_.c_str(), path_.c_str()) != 0)
        throw BackupError("Could not write " + path_ + ": " + std::strerror(errno));
    committed_ = true;
}

ArchiveReader::ArchiveReader(const std::string& path) : path_(path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw BackupError("Could not open the backup " + path + ": " +
                          (ec ? ec.message() : "it is not an ordinary file"));
    fileSize_ = std::filesystem::file_size(path, ec);
    archive_ = archive_read_new();
    if (!archive_)
        throw std::bad_alloc();
    archive_read_support_filter_zstd(archive_);
    archive_read_support_format_tar(archive_);
    if (archive_read_open_filename(archive_, path.c_str(), 1 << 20) != ARCHIVE_OK)
        throw BackupError("The backup " + path + " cannot be read: " + archiveError(archive_));
}

ArchiveReader::~ArchiveReader() {
    archive_read_free(archive_);
}

std::optional<ArchiveReader::Entry> ArchiveReader::next() {
    archive_entry* entry = nullptr;
    const int result = archive_read_next_header(archive_, &entry);
    if (result == ARCHIVE_EOF)
        return std::nullopt;
    if (result != ARCHIVE_OK)
        throw BackupError("The backup " + path_ +
                          " is damaged or cut short: " + archiveError(archive_));
    const char* name = archive_entry_pathname(entry);
    return Entry{name ? name : "", static_cast<std::uint64_t>(archive_entry_size(entry))};
}

std::size_t ArchiveReader::read(std::uint8_t* buffer, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        const la_ssize_t got = archive_read_data(archive_, buffer + filled, size - filled);
        if (got < 0)
            throw BackupError("The backup " + path_ +
                              " is damaged or cut short: " + archiveError(archive_));
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

std::uint64_t ArchiveReader::compressedBytesRead() {
    return static_cast<std::uint64_t>(archive_filter_bytes(archive_, -1));
}
