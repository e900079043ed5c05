#pragma once

#include <filesystem>
#include <string>

struct _UMockdevTestbed;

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
    std::string addBlockDevice(const std::string& name, const std::string& vendorId,
                               const std::string& parentSysPath = {});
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
