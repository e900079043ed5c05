// SPDX-License-Identifier: GPL-3.0-or-later
// Linux candidates from libudev's device database.
#include "app/discovery/UdevCandidates.h"

#include "DiskIO/format/DiskErrors.h"

#include <algorithm>
#include <cstring>
#include <libudev.h>
#include <memory>

namespace {

// Asks udev for the block devices, keeps those with the looper's vendor id and reduces their node
// paths to whole-disk names. The deleter gives each udev handle its matching unref call, so
// handles are released on the throwing paths and on each continue as well. Failing to reach or
// scan the database throws, while a single unusable entry is skipped.
struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <class T> using UdevPtr = std::unique_ptr<T, UdevDeleter>;

} // namespace

std::vector<std::string> udevLooperCandidates() {
    UdevPtr<udev> context(udev_new());
    if (!context)
        throw DiskIOError("Could not reach the udev device database");
    UdevPtr<udev_enumerate> enumeration(udev_enumerate_new(context.get()));
    if (!enumeration || udev_enumerate_add_match_subsystem(enumeration.get(), "block") < 0 ||
        udev_enumerate_scan_devices(enumeration.get()) < 0)
        throw DiskIOError("Could not list the block devices through udev");

    std::vector<std::string> names;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration.get())) {
        UdevPtr<udev_device> device(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        // A device can vanish between the scan and this lookup, which then gives null.
        if (!device)
            continue;
        const char* vendor = udev_device_get_property_value(device.get(), "ID_VENDOR_ID");
        const char* devName = udev_device_get_property_value(device.get(), "DEVNAME");
        // A missing property comes back as null, so vendor is tested before strcmp reads it.
        if (!vendor || std::strcmp(vendor, LOOPER_VENDOR_ID) != 0 || !devName)
            continue;
        // A disk and its partition appear as separate entries: /dev/sdb and /dev/sdb1 both give
        // sdb, and the search keeps the first only.
        std::string name = candidateNameFromDevName(devName);
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
    return names;
}
