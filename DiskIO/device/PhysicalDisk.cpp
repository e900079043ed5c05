// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/device/PhysicalDisk.h"

#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/system/Diagnostics.h"
#include "DiskIO/system/Interruption.h"
#include "DiskIO/system/Platform.h"

#include <limits>

namespace {

std::unique_ptr<RawDevice> openForThisSystem(const std::string& path, OpenMode mode) {
    if (Platform::isWindows())
        return openWin32Device(path, mode);
    return openPosixDevice(path, mode);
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

PhysicalDisk::PhysicalDisk(const std::string& name, OpenMode mode)
    : PhysicalDisk(name, devicePathFor(name), mode, nullptr) {}

PhysicalDisk::PhysicalDisk(std::string name, std::string path, OpenMode mode,
                           std::unique_ptr<RawDevice> device)
    : DriveName(std::move(name)), DrivePath(std::move(path)), mode_(mode),
      device_(device ? std::move(device) : openForThisSystem(DrivePath, mode)) {}

// An image is an ordinary file: it is opened the way this build opens files, whatever system
// the run-time switch names, so that every system's logic can be exercised on images here.
std::unique_ptr<PhysicalDisk> PhysicalDisk::openImage(const std::string& path, OpenMode mode) {
#if defined(_WIN32)
    auto device = openWin32Device(path, mode);
#else
    auto device = openPosixDevice(path, mode);
#endif
    return std::unique_ptr<PhysicalDisk>(new PhysicalDisk(path, path, mode, std::move(device)));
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

// Sector numbers may come from outside (a card's own fields, a broker client's text): a range
// whose bytes would wrap around 64 bits, or that runs past the device's end, is refused before
// the device is touched, so a write never lands elsewhere and an image never grows.
std::uint64_t PhysicalDisk::checkedOffset(const char* what, std::uint64_t firstSector,
                                          std::uint64_t bytes) {
    constexpr std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    if (firstSector > limit / SECTOR_SIZE || firstSector * SECTOR_SIZE > limit - bytes)
        throw DiskIOError(std::string("Could not ") + what + " " + DrivePath + ": sector " +
                          std::to_string(firstSector) + " lies beyond any disk");
    const std::uint64_t offset = firstSector * SECTOR_SIZE;
    if (!knownSize_ || offset + bytes > *knownSize_)
        knownSize_ = DriveSize ? *DriveSize : device().size();
    // A raw device that cannot tell its size (0) is left to refuse the transfer itself.
    if (*knownSize_ > 0 && offset + bytes > *knownSize_)
        throw DiskIOError(std::string("Could not ") + what + " " + DrivePath +
                          ": it ends at byte " + std::to_string(*knownSize_) +
                          ", before the sectors asked for");
    return offset;
}

Bytes PhysicalDisk::readData(std::uint64_t firstSector, std::uint64_t count) {
    if (count > std::numeric_limits<std::uint64_t>::max() / SECTOR_SIZE)
        throw DiskIOError("Could not read " + DrivePath + ": " + std::to_string(count) +
                          " sectors are more than any disk holds");
    const std::uint64_t offset = checkedOffset("read", firstSector, count * SECTOR_SIZE);
    Bytes data(count * SECTOR_SIZE);
    if (!data.empty())
        device().read(offset, data.data(), data.size());
    return data;
}

void PhysicalDisk::writeData(std::uint64_t firstSector, ByteView data) {
    if (readOnly())
        throw WriteRefused("Refusing to write to " + DrivePath + ": it is open read-only");
    if (!safeToWrite_)
        throw WriteRefused("Refusing to write to " + DrivePath +
                           ": its looper partition has not been validated");
    const std::uint64_t offset = checkedOffset("write", firstSector, data.size());
    device().write(offset, data.data(), data.size());
    Interruption::countWrite();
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
