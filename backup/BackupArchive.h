#pragma once

#include "DiskIO/format/Bytes.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

struct archive;

// A backup file: a tar stream compressed with zstd, so tar and zstd list and unpack it.
// Failures are BackupErrors naming the file.

// Writes into a new file beside the target and puts it in the target's place only when the
// whole stream is written, so a failed backup never replaces an earlier one.
class ArchiveWriter {
  public:
    ArchiveWriter(const std::string& path, std::time_t mtime);
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    void beginFile(const std::string& name, std::uint64_t size);
    void write(ByteView data);
    void commit();

  private:
    void open();
    void release();
    void check(long result, const char* what);

    std::string path_;
    std::string temp_;
    std::time_t mtime_;
    int fd_ = -1;
    struct archive* archive_ = nullptr;
    bool committed_ = false;
};

class ArchiveReader {
  public:
    struct Entry {
        std::string name;
        std::uint64_t size;
    };
    explicit ArchiveReader(const std::string& path);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    std::optional<Entry> next();
    // Fills the buffer from the current entry; fewer bytes only at its end.
    std::size_t read(std::uint8_t* buffer, std::size_t size);
    std::uint64_t compressedBytesRead();
    std::uint64_t fileSize() const { return fileSize_; }

  private:
    std::string path_;
    std::uint64_t fileSize_ = 0;
    struct archive* archive_ = nullptr;
};
