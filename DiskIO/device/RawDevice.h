// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/DiskObject.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Byte-addressed access to one open device or image file; the system-specific half of
// PhysicalDisk. Every failure is a DiskIOError.
class RawDevice {
  public:
    virtual ~RawDevice() = default;
    // Reads exactly n bytes at offset; a device that ends first is an error.
    virtual void read(std::uint64_t offset, std::uint8_t* into, std::size_t n) = 0;
    virtual void write(std::uint64_t offset, const std::uint8_t* from, std::size_t n) = 0;
    // Pushes buffered writes all the way to the device.
    virtual void flush() = 0;
    virtual std::uint64_t size() = 0;
    // The medium's lock (see DiskObject): an exclusive lock that other processes opening the
    // same image or disk, by whatever name, take too. Never waits; false while another holds it.
    virtual bool tryLock() = 0;
    virtual void unlock() = 0;
    // See DiskObject::mediumStamp.
    virtual std::optional<MediumStamp> stamp() { return std::nullopt; }
};

// POSIX: a descriptor that stands for the medium under an open descriptor, to flock: for a
// block device the whole disk's node (a partition of it, the disk and any link to either are
// one medium), found through its device number; otherwise, or when the whole disk cannot be
// opened, a duplicate of the descriptor itself. -1 when not even that can be had.
int openMediumLockDescriptor(int fd);

// How a device is opened: a read-only one is never written, so a write-protected card or a
// read-only image opens too.
enum class OpenMode { ReadWrite, ReadOnly };

// POSIX: buffered through 64 KiB, existing files only. Built on Linux and macOS.
std::unique_ptr<RawDevice> openPosixDevice(const std::string& path,
                                           OpenMode mode = OpenMode::ReadWrite);
// Windows: unbuffered whole-sector access with the geometry call for the size. Built on Windows.
std::unique_ptr<RawDevice> openWin32Device(const std::string& path,
                                           OpenMode mode = OpenMode::ReadWrite);
