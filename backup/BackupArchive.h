// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/Bytes.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

struct archive;

// A backup file: a tar stream compressed with zstd, so tar and zstd list and unpack it.
// Failures are BackupErrors naming the file.

// Writes into a new file beside the target and puts it in the target's place only when the
// whole stream is written, so a failed backup never replaces an earlier one.
class ArchiveWriter {
  public:
    struct Options {
        // zstd at this level: 6 for backups; snapshots, written before a change the user waits
        // for, take 1.
        int compressionLevel = 6;
        // Threads of zstd's own that compress beside the one writing (0: none), for a file the
        // user waits for. Its frames differ, not what it holds.
        int compressionThreads = 0;
        // Bytes kept free at the start of the file for an entry written last but read first
        // (writeFirst): a backup's manifest, which knows the hashes only once every member was
        // read. 0: none, the entries lie in the order written.
        std::uint64_t firstEntryRoom = 0;
    };
    ArchiveWriter(const std::string& path, std::time_t mtime, Options options);
    ArchiveWriter(const std::string& path, std::time_t mtime)
        : ArchiveWriter(path, mtime, Options{}) {}
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    void beginFile(const std::string& name, std::uint64_t size);
    void write(ByteView data);
    // The entry for the room kept at the start (Options::firstEntryRoom), given once every
    // other entry was written, before commit: there it lies as a zstd frame of its own, the
    // rest of the room a skippable frame, which zstd and tar pass over. BackupError when it
    // does not fit.
    void writeFirst(const std::string& name, ByteView data);
    void commit();

    // The most bytes writeFirst may need for an entry of `size` bytes.
    static std::uint64_t roomFor(std::uint64_t size);

  private:
    void open();
    void finishStream();
    void release();
    void check(long result, const char* what);
    void startWriteBack(std::size_t written);

    std::string path_;
    std::string temp_;
    std::time_t mtime_;
    Options options_;
    std::optional<unsigned> mode_; // of the file replaced
    int fd_ = -1;
    struct archive* archive_ = nullptr;
    bool committed_ = false;
    bool firstWritten_ = false;
    std::size_t unsentBytes_ = 0;
};

// A private copy of a file being read: made in the temporary folder and unlinked at once, so
// no other process can open it, let alone change it, while this one holds it.
class PrivateCopy {
  public:
    PrivateCopy();
    // Made in this folder instead (a history's snapshots are copied beside them, where the
    // user's own folder has room for what it keeps, not into the temporary folder).
    explicit PrivateCopy(const std::string& folder);
    ~PrivateCopy();
    PrivateCopy(const PrivateCopy&) = delete;
    PrivateCopy& operator=(const PrivateCopy&) = delete;
    void append(const std::uint8_t* data, std::size_t size);
    // Exactly `size` bytes from `offset`, or BackupError.
    void readAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) const;
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
    std::string folder_;
};

class ArchiveReader {
  public:
    struct Entry {
        std::string name;
        std::uint64_t size;
        bool regular; // an ordinary file stored whole (not sparse, not a link or a folder)
    };
    // Reads the file; every byte read is appended to `copy` when one is given.
    explicit ArchiveReader(const std::string& path, PrivateCopy* copy = nullptr);
    // Reads what an earlier reader copied; messages name the file it came from.
    ArchiveReader(const PrivateCopy& copy, const std::string& path);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    std::optional<Entry> next();
    // Fills the buffer from the current entry; fewer bytes only at its end.
    std::size_t read(std::uint8_t* buffer, std::size_t size);
    // Leaves the rest of the current entry unread (and unhashed).
    void skip();
    std::uint64_t compressedBytesRead();
    std::uint64_t fileSize() const { return fileSize_; }

    struct Source; // the file descriptor libarchive reads through

  private:
    void open();
    [[noreturn]] void fail(const std::string& what);

    std::string path_;
    std::uint64_t fileSize_ = 0;
    std::unique_ptr<Source> source_;
    std::unique_ptr<struct archive, int (*)(struct archive*)> archive_;
};
