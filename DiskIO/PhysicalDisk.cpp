#include "PhysicalDisk.h"

#include "Diagnostics.h"
#include "DiskErrors.h"
#include "Platform.h"

namespace {

std::unique_ptr<RawDevice> openForThisSystem(const std::string& path, DiskAccess access) {
    if (Platform::isWindows())
        return openWin32Device(path, access);
    return openPosixDevice(path, access);
}

// A failed flush means written data may not have reached the card: the line for the log, and
// the error for the caller, who must not take the writes as done.
void flushReporting(RawDevice& device) {
    try {
        device.flush();
    } catch (const DiskIOError&) {
        Diagnostics::out() << "Flush Invalid Argument" << std::endl;
        throw;
    }
}

} // namespace

std::string PhysicalDisk::devicePathFor(const std::string& name) {
    if (Platform::isLinux() || Platform::isMacOS())
        return "/dev/" + name;
    if (Platform::isWindows())
        return "\\\\.\\" + name;
    throw UnsupportedSystem("Do Not Know How To Access Drives");
}

PhysicalDisk::PhysicalDisk(const std::string& name, DiskAccess access)
    : PhysicalDisk(name, devicePathFor(name), access, nullptr) {}

PhysicalDisk::PhysicalDisk(std::string name, std::string path, DiskAccess access,
                           std::unique_ptr<RawDevice> device)
    : DriveName(std::move(name)), DrivePath(std::move(path)), access_(access),
      device_(device ? std::move(device) : openForThisSystem(DrivePath, access)) {}

// An image is an ordinary file: it is opened the way this build opens files, whatever system
// the run-time switch names, so that every system's logic can be exercised on images here.
std::unique_ptr<PhysicalDisk> PhysicalDisk::openImage(const std::string& path, DiskAccess access) {
#if defined(_WIN32)
    auto device = openWin32Device(path, access);
#else
    auto device = openPosixDevice(path, access);
#endif
    return std::unique_ptr<PhysicalDisk>(new PhysicalDisk(path, path, access, std::move(device)));
}

PhysicalDisk::~PhysicalDisk() {
    if (!device_)
        return;
    try {
        flushReporting(*device_);
    } catch (const DiskIOError&) {
        // nobody is left to tell: the line above is all that can be done
    }
}

RawDevice& PhysicalDisk::device() {
    if (!device_)
        throw DiskIOError("The disk " + DrivePath + " is closed");
    return *device_;
}

Bytes PhysicalDisk::readData(std::uint64_t firstSector, std::uint64_t count) {
    Bytes data(count * SECTOR_SIZE);
    if (!data.empty())
        device().read(firstSector * SECTOR_SIZE, data.data(), data.size());
    return data;
}

void PhysicalDisk::writeData(std::uint64_t firstSector, ByteView data) {
    if (!safeToWrite_)
        throw WriteRefused("Refusing to write to " + DrivePath +
                           ": its looper partition has not been validated");
    device().write(firstSector * SECTOR_SIZE, data.data(), data.size());
}

void PhysicalDisk::flush() {
    flushReporting(device());
}

// The device is closed even when its last flush fails (`device` goes out of scope).
void PhysicalDisk::closeDisk() {
    auto device = std::move(device_);
    if (device)
        flushReporting(*device);
}

std::uint64_t PhysicalDisk::getSize() {
    if (DriveSize)
        return *DriveSize;
    return device().size();
}
