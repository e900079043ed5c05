// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// Base kind of the disk layer's own operational errors.
class LooperException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A block whose stored checksum differs from the one computed over its contents.
class ChecksumException : public LooperException {
  public:
    ChecksumException(const std::string& blockName, std::uint32_t computed, std::uint32_t stored);
};

// A block handed to the checksum test that is not exactly one sector long.
class InvalidSector : public LooperException {
  public:
    explicit InvalidSector(const std::string& blockName);
};

// A write that would leave the loop's base layer.
class DataTooLarge : public LooperException {
  public:
    DataTooLarge() : LooperException("Attempt to write more data than space available in slot") {}
};

// A slot header that disagrees with the slot table, or layers that leave the slot or the disk:
// no audio is read or written through it.
class SlotMismatch : public LooperException {
  public:
    using LooperException::LooperException;
};

// The device could not be opened, read, written or flushed.
class DiskIOError : public std::runtime_error {
  public:
    explicit DiskIOError(const std::string& what, int error = 0)
        : std::runtime_error(what), error_(error) {}
    static DiskIOError fromErrno(const std::string& what, const std::string& path, int error);
    // The system's error number (EACCES, EROFS, ...), 0 when the system reported none.
    int error() const { return error_; }

  private:
    int error_;
};

// A write asked of a disk whose looper partition was never validated.
class WriteRefused : public LooperException {
  public:
    using LooperException::LooperException;
};

// The geometry control call on a Windows drive failed.
class Win32GetDriveGeometryFailure : public std::runtime_error {
  public:
    Win32GetDriveGeometryFailure() : std::runtime_error("Could not get drive geometry") {}
};

// An operating system for which the program knows no way to reach the disks.
class UnsupportedSystem : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
