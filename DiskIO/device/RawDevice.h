// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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
};

// How a device is opened: a read-only one is never written, so a write-protected card or a
// read-only image opens too.
enum class OpenMode { ReadWrite, ReadOnly };

// POSIX: buffered through 64 KiB, existing files only. Built on Linux and macOS.
std::unique_ptr<RawDevice> openPosixDevice(const std::string& path,
                                           OpenMode mode = OpenMode::ReadWrite);
// Windows: unbuffered whole-sector access with the geometry call for the size. Built on Windows.
std::unique_ptr<RawDevice> openWin32Device(const std::string& path,
                                           OpenMode mode = OpenMode::ReadWrite);
