// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/discovery/LooperManager.h"

#include "DiskIO/discovery/CandidateProbe.h"
#include "DiskIO/discovery/MacOS.h"
#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/system/Diagnostics.h"
#include "DiskIO/system/Platform.h"
#include "app/discovery/CardImageCandidates.h"
#include "app/discovery/UdevCandidates.h"

// Finds the looper disks by the route the platform needs. On Windows the constructor connects
// through the broker and getLooperList() hands that one disk over; elsewhere the constructor only
// stores its settings and getLooperList() searches card images, macOS disks or udev candidates.
// Each device name becomes a Candidate whose open function probeCandidate calls, and the disks it
// returns are kept in order. Paths without access collect in noAccess_, so
// candidatesWithoutAccess() has its answer only after getLooperList().
std::vector<std::string> listOfValidDisks() {
    if (Platform::isLinux()) {
        Diagnostics::out() << "LINUX!" << std::endl;
        return udevLooperCandidates();
    }
    if (Platform::isWindows() || Platform::isMacOS())
        return {}; // their discovery goes through the broker and the disk utility instead
    throw UnsupportedSystem("Don't know the names of valid physical disks on this OS");
}

LooperDiskList findLoopers(const PassedOverReport& report, OpenMode mode, NoAccessList* noAccess) {
    LooperDiskList found;
    for (const std::string& name : listOfValidDisks()) {
        // The open function holds a reference to the loop's name, so the candidate must not
        // outlive this turn of the loop.
        const Candidate candidate{name, PhysicalDisk::devicePathFor(name), [&name](OpenMode as) {
                                      return std::make_unique<PhysicalDisk>(name, as);
                                  }};
        auto disk = probeCandidate(candidate, mode, report, noAccess);
        if (disk)
            found.push_back(std::move(disk));
    }
    return found;
}

LooperDiskList findLoopersOnMacOS(const PassedOverReport& report, OpenMode mode,
                                  NoAccessList* noAccess) {
    LooperDiskList found;
    for (const auto& [name, size] : listLoopersOnMacOS()) {
        Diagnostics::out() << "diskname, disksize: ('" << name << "', " << size << ")" << std::endl;
        // Borrowed pointer to the disk opened last. The LooperDisk gives no access to it here, yet
        // the size has to be set on it after the probe.
        PhysicalDisk* physical = nullptr;
        const Candidate candidate{name, PhysicalDisk::devicePathFor(name),
                                  // A structured binding is captured by an init-capture:
                                  // clang refuses to capture it directly.
                                  [&physical, &name = name](OpenMode as) {
                                      auto opened = std::make_unique<PhysicalDisk>(name, as);
                                      // Taken before the return gives the ownership away.
                                      physical = opened.get();
                                      return opened;
                                  }};
        auto disk = probeCandidate(candidate, mode, report, noAccess);
        // Must come before physical is used: after a failed probe it is null or points to a disk
        // already closed.
        if (!disk)
            continue;
        // The raw device of a whole disk reports no size of its own on macOS.
        physical->setSize(size);
        found.push_back(std::move(disk));
    }
    return found;
}

LooperManager::LooperManager(PassedOverReport report, OpenMode mode, const BrokerConnection& broker)
    : report_(std::move(report)), mode_(mode) {
    // The broker connection is ignored on other systems; their search waits for getLooperList().
    if (!Platform::isWindows())
        return;
    if (!broker)
        throw UnsupportedSystem("The disk broker's client is not part of this build");
    // Connecting happens during construction, so an exception from it, or an end of the program,
    // comes before there is a manager.
    brokerDisk_ = broker();
}

LooperDiskList LooperManager::getLooperList() {
    if (Platform::isWindows()) {
        LooperDiskList list;
        // The move empties brokerDisk_, so a second call returns an empty list.
        if (brokerDisk_)
            list.push_back(std::move(brokerDisk_));
        return list;
    }
    // Named images replace the device search altogether, even when none of them validates.
    if (auto images = cardImagesFromEnvironment())
        return findLoopersInImages(*images, report_, mode_, &noAccess_);
    if (Platform::isMacOS())
        return findLoopersOnMacOS(report_, mode_, &noAccess_);
    return findLoopers(report_, mode_, &noAccess_);
}
