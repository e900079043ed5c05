// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/discovery/CardImageCandidates.h"

#include "DiskIO/discovery/CandidateProbe.h"

// Turns each image path into a candidate and keeps those that probeCandidate accepts, so images
// pass the same check as devices.
LooperDiskList findLoopersInImages(const std::vector<std::string>& paths,
                                   const PassedOverReport& report, OpenMode mode,
                                   NoAccessList* noAccess) {
    LooperDiskList found;
    for (const std::string& path : paths) {
        // The opener refers to the loop's path, so it must not be called after this iteration.
        const Candidate candidate{
            path, path, [&path](OpenMode as) { return PhysicalDisk::openImage(path, as); }};
        auto disk = probeCandidate(candidate, mode, report, noAccess);
        if (disk)
            found.push_back(std::move(disk));
    }
    return found;
}
