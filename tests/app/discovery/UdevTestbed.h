// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

struct _UMockdevTestbed;

inline constexpr const char* PEDAL_VENDOR_ID = "03eb";
inline constexpr const char* OTHER_VENDOR_ID = "0781";

// A umockdev test bed: block devices with udev properties that this process's libudev
// enumerates, and files under the bed's /dev that its open("/dev/NAME") lands on. The test
// binary must run under umockdev-wrapper.
class UdevTestbed {
  public:
    UdevTestbed();
    ~UdevTestbed();
    UdevTestbed(const UdevTestbed&) = delete;
    UdevTestbed& operator=(const UdevTestbed&) = delete;

    static bool inMockEnvironment();

    // Adds block device NAME with DEVNAME /dev/NAME and the vendor id; returns its sys path.
    // A name ending in a digit is a partition.
    std::string addBlockDevice(const std::string& name, const std::string& vendorId,
                               const std::string& parentSysPath = {});
    // Adds a USB device with the vendor id as its idVendor attribute; returns its sys path.
    std::string addUsbDevice(const std::string& name, const std::string& vendorId);

    // The devices of a machine with the pedal plugged in: the pedal's disk sdb and its
    // partition sdb1 behind a USB device of the pedal's vendor, and another USB disk sdc.
    struct Recorded {
        std::string pedalUsb, sdb, sdb1, sdc;
    };
    Recorded addRecordedDevices();
    // The file behind /dev/NAME.
    std::filesystem::path node(const std::string& name) const;
    // /dev/NAME becomes the image file itself (a hard link), so writes land in the image.
    void backWithImage(const std::string& name, const std::string& imagePath);
    void backWithZeros(const std::string& name, std::uintmax_t bytes);
    void backWithDirectory(const std::string& name);

  private:
    _UMockdevTestbed* testbed_;
    std::filesystem::path root_;
};
