#pragma once

#include "DiskObject.h"
#include "RawDevice.h"

#include <memory>
#include <optional>
#include <string>

// Raw, sector-addressed access to a whole device (the pedal's card as the system shows it).
// Writes are refused until setSafeToWrite(true), which validation of the looper partition does.
class PhysicalDisk : public DiskObject {
  public:
    // Opens "/dev/" + name on Linux and macOS, "\\.\" + name on Windows.
    explicit PhysicalDisk(const std::string& name, DiskAccess access = DiskAccess::ReadWrite);
    // Opens an image file (a card copied to a file) by its full path, the same way.
    static std::unique_ptr<PhysicalDisk> openImage(const std::string& path,
                                                   DiskAccess access = DiskAccess::ReadWrite);
    ~PhysicalDisk() override;

    static std::string devicePathFor(const std::string& name);

    Bytes readData(std::uint64_t firstSector, std::uint64_t count) override;
    using DiskObject::writeData;
    void writeData(std::uint64_t firstSector, ByteView data) override;
    void setSafeToWrite(bool safe) override { safeToWrite_ = safe && !readOnly(); }
    bool readOnly() const override { return access_ == DiskAccess::ReadOnly; }
    bool SafeToWrite() const override { return safeToWrite_; }
    void flush() override;
    void closeDisk() override;
    void setSize(std::uint64_t bytes) { DriveSize = bytes; }
    std::uint64_t getSize() override;

    std::string toString() const override { return "PhysicalDisk('" + DriveName + "')"; }
    std::string kind() const override { return "PhysicalDisk"; }

    const std::string DriveName;
    const std::string DrivePath;
    std::optional<std::uint64_t> DriveSize;

  private:
    PhysicalDisk(std::string name, std::string path, DiskAccess access,
                 std::unique_ptr<RawDevice> device);
    RawDevice& device();

    DiskAccess access_;
    bool safeToWrite_ = false;
    std::unique_ptr<RawDevice> device_;
};
