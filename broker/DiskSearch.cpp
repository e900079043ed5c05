// SPDX-License-Identifier: GPL-3.0-or-later
#include "broker/DiskSearch.h"

#include "DiskIO/discovery/CandidateProbe.h"
#include "DiskIO/discovery/CardImages.h"
#include "DiskIO/discovery/MacOS.h"
#include "DiskIO/system/Diagnostics.h"
#include "DiskIO/system/Platform.h"

#include <functional>
#include <optional>

namespace {

// The search counts from 1 up to and including this number, so PhysicalDrive0 is never opened. The
// failure text in searchDisk spells the 15 out and has to change with it.
constexpr int LAST_PHYSICAL_DRIVE = 15;

using Opener = std::function<std::unique_ptr<PhysicalDisk>(const std::string&)>;

// The first name whose disk validates. The probe's disk is dropped (closed) here.
std::optional<std::string> firstValid(const std::vector<std::string>& names, const Opener& open) {
    for (const std::string& name : names) {
        // The broker serves writes: every open asks for writing, so a disk it may only read
        // is passed over.
        if (probeCandidate({name, name, [&](OpenMode) { return open(name); }}))
            return name;
    }
    return std::nullopt;
}

std::unique_ptr<PhysicalDisk> openImage(const std::string& path) {
    return PhysicalDisk::openImage(path);
}

std::unique_ptr<PhysicalDisk> openDrive(const std::string& name) {
    return std::make_unique<PhysicalDisk>(name);
}

// The first source that applies decides. Once the environment gives an image list the search ends
// there: if none of its images validates, it throws and no physical drive is tried.
std::unique_ptr<PhysicalDisk> searchDisk() {
    if (auto images = cardImagesFromEnvironment()) {
        // firstValid hands back only a name, its probe's disk being closed by then, so the chosen
        // image is opened a second time for the caller.
        if (auto path = firstValid(*images, openImage))
            return openImage(*path);
        throw NoDiskFound("No valid looper card among the images of " +
                          std::string(CARD_IMAGES_VARIABLE));
    }
    if (Platform::isWindows()) {
        std::vector<std::string> drives;
        for (int n = 1; n <= LAST_PHYSICAL_DRIVE; ++n)
            drives.push_back("PhysicalDrive" + std::to_string(n));
        if (auto name = firstValid(drives, openDrive))
            return openDrive(*name);
        throw NoDiskFound("No looper disk on PhysicalDrive1 to PhysicalDrive15");
    }
    if (Platform::isMacOS()) {
        const auto loopers = listLoopersOnMacOS();
        if (loopers.empty())
            throw NoDiskFound("No looper disk found");
        // Each entry pairs a name with a size; only the first is used, and its size is set on the
        // disk before the caller gets it.
        auto disk = openDrive(loopers.front().first);
        disk->setSize(loopers.front().second);
        return disk;
    }
    throw NoDiskFound("No way to find a looper disk on this system");
}

} // namespace

std::unique_ptr<PhysicalDisk> findBrokerDisk() {
    auto disk = searchDisk();
    Diagnostics::out() << disk->toString() << std::endl;
    return disk;
}
