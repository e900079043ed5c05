/*
 * Runs each given path through probeCandidate and returns the disks that pass, in the order of the
 * paths; a path listed twice is probed twice.
 */
#include "CardImageCandidates.h"

#include "CandidateProbe.h"

LooperDiskList findLoopersInImages(const std::vector<std::string>& paths,
                                   const PassedOverReport& report) {
    LooperDiskList found;
    for (const std::string& path : paths) {
        auto disk = probeCandidate(
            path, [&path] { return PhysicalDisk::openImage(path); }, report);
        if (disk)
            found.push_back(std::move(disk));
    }
    return found;
}
