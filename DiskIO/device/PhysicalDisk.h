// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/device/RawDevice.h"
#include "DiskIO/format/DiskObject.h"

#include <memory>
#include <optional>
#include <string>

// Raw, sector-addressed access to a whole device (the pedal's card as the system shows it).
// Writes are refused until setSafeToWrite(true), which validation of the looper partition does.
class PhysicalDisk : public DiskObject {
  public:
    // Opens "/dev/" + name on Linux and macOS, "\\.\" + name on Windows. A failure to open is a
    // DiskIOError whose error() tells EACCES or EROFS from the rest.
    explicit PhysicalDisk(const std::string& name, OpenMode mode = OpenMode::ReadWrite);
    // Opens an image file (a card copied to a file) by its full path, the same way.
    static std::unique_ptr<PhysicalDisk> openImage(const std::string& path,
                                                   OpenMode mode = OpenMode::ReadWrite);
    ~PhysicalDisk() override;

    static std::string devicePathFor(const std::string& name);

    Bytes readData(std::uint64_t firstSector, std::uint64_t count) override;
    void writeData(std::uint64_t firstSector, ByteView data) override;
    // A disk opened read-only refuses every write, whatever this flag says.
    void setSafeToWrite(bool safe) override { safeToWrite_ = safe; }
    bool readOnly() const { return mode_ == OpenMode::ReadOnly; }
    bool SafeToWrite() const override { return safeToWrite_; }
    void flush() override;
    void closeDisk() override;
    void setSize(std::uint64_t bytes) {
        DriveSize = bytes;
        knownSize_.reset();
    }
    std::uint64_t getSize() override;
    bool tryLockMedium() override { return device().tryLock(); }
    void unlockMedium() override { device().unlock(); }
    std::optional<MediumStamp> mediumStamp() override { return device().stamp(); }
    std::string mediumPath() const override { return DrivePath; }

    std::string toString() const override { return "PhysicalDisk('" + DriveName + "')"; }
    std::string kind() const override { return "PhysicalDisk"; }

    const std::string DriveName;
    const std::string DrivePath;
    std::optional<std::uint64_t> DriveSize;

  private:
    PhysicalDisk(std::string name, std::string path, OpenMode mode,
                 std::unique_ptr<RawDevice> device);
    RawDevice& device();
    // The byte offset of a sector range that lies wholly on the device; a DiskIOError naming
    // `what` before anything is touched otherwise.
    std::uint64_t checkedOffset(const char* what, std::uint64_t firstSector, std::uint64_t bytes);

    OpenMode mode_;
    bool safeToWrite_ = false;
    // The device's size as last asked; asked again only when a range seems to leave it.
    std::optional<std::uint64_t> knownSize_;
    std::unique_ptr<RawDevice> device_;
};
