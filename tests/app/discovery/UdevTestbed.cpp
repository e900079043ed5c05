// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/app/discovery/UdevTestbed.h"

#include <cctype>
#include <fstream>
#include <stdexcept>
#include <umockdev.h>

namespace fs = std::filesystem;

namespace {

// Builds the fake devices that libudev lists and the files that stand behind their /dev names.
// Adding a device and backing its node are separate steps, and a test may do one without the
// other; they meet only in the name, which node turns into a path under the bed's root. Strings
// that umockdev allocates are copied and freed at once, and a null sys path becomes an exception
// naming the device.
std::string takeSysPath(gchar* sysPath, const std::string& name) {
    if (!sysPath)
        throw std::runtime_error("umockdev could not add " + name);
    std::string result = sysPath;
    g_free(sysPath);
    return result;
}

} // namespace

UdevTestbed::UdevTestbed() : testbed_(umockdev_testbed_new()) {
    gchar* root = umockdev_testbed_get_root_dir(testbed_); // ours to free
    root_ = root;
    g_free(root);
    fs::create_directories(root_ / "dev");
}

UdevTestbed::~UdevTestbed() {
    g_object_unref(testbed_);
}

// Asked only once a test bed exists: umockdev caches the answer.
bool UdevTestbed::inMockEnvironment() {
    return umockdev_in_mock_environment();
}

std::string UdevTestbed::addBlockDevice(const std::string& name, const std::string& vendorId,
                                        const std::string& parentSysPath) {
    const std::string devName = "/dev/" + name;
    // Two null-terminated lists follow the parent: first the sysfs attributes, then the udev
    // properties. The name must not be empty, since its last character decides the type: "sdb1" is
    // a partition, "sdb" a disk.
    gchar* sysPath = umockdev_testbed_add_device(
        testbed_, "block", name.c_str(), parentSysPath.empty() ? nullptr : parentSysPath.c_str(),
        "dev", "8:16", nullptr, "DEVNAME", devName.c_str(), "ID_VENDOR_ID", vendorId.c_str(),
        "DEVTYPE", std::isdigit(static_cast<unsigned char>(name.back())) ? "partition" : "disk",
        nullptr);
    return takeSysPath(sysPath, name);
}

std::string UdevTestbed::addUsbDevice(const std::string& name, const std::string& vendorId) {
    return takeSysPath(umockdev_testbed_add_device(testbed_, "usb", name.c_str(), nullptr,
                                                   "idVendor", vendorId.c_str(), "idProduct",
                                                   "2ff4", nullptr, "DEVTYPE", "usb_device",
                                                   "ID_VENDOR_ID", vendorId.c_str(), nullptr),
                       name);
}

// Parents come first, because a child needs its parent's sys path: 1-1, then sdb, then sdb1.
UdevTestbed::Recorded UdevTestbed::addRecordedDevices() {
    Recorded devices;
    devices.pedalUsb = addUsbDevice("1-1", PEDAL_VENDOR_ID);
    devices.sdb = addBlockDevice("sdb", PEDAL_VENDOR_ID, devices.pedalUsb);
    devices.sdb1 = addBlockDevice("sdb1", PEDAL_VENDOR_ID, devices.sdb);
    devices.sdc = addBlockDevice("sdc", OTHER_VENDOR_ID, addUsbDevice("2-1", OTHER_VENDOR_ID));
    return devices;
}

fs::path UdevTestbed::node(const std::string& name) const {
    return root_ / "dev" / name;
}

void UdevTestbed::backWithImage(const std::string& name, const std::string& imagePath) {
    // create_hard_link fails on an existing name, while removing an absent one is no error. The
    // image must lie on the same file system as the bed.
    fs::remove(node(name));
    fs::create_hard_link(imagePath, node(name));
}

void UdevTestbed::backWithZeros(const std::string& name, std::uintmax_t bytes) {
    // Creates the file or empties it, so the resize below yields zeros only. A node linked by
    // backWithImage would empty its image too.
    std::ofstream{node(name)};
    fs::resize_file(node(name), bytes);
}

void UdevTestbed::backWithDirectory(const std::string& name) {
    fs::create_directories(node(name));
}
