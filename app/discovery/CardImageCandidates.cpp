#include "CardImageCandidates.h"

#include "CandidateProbe.h"

LooperDiskList findLoopersInImages(const std::vector<std::string>& paths,
                                   const PassedOverReport& report, OpenMode mode) {
    LooperDiskList found;
    for (const std::string& path : paths) {
        auto disk = probeCandidate(
            path, [&path, mode] { return PhysicalDisk::openImage(path, mode); }, report);
        if (disk)
            found.push_back(std::move(disk));
    }
    return found;
}
