/*
 * Opens a candidate with the widest access the system grants and keeps it only if its looper
 * partition validates. A DiskIOError from opening or checking is caught in probeCandidate, logged
 * and reported, so one unreadable candidate does not stop a scan; other exceptions pass through.
 */
#include "CandidateProbe.h"

#include "Diagnostics.h"
#include "DiskErrors.h"

#include <cerrno>

namespace {

void passOver(const std::string& candidate, const std::string& reason,
              const PassedOverReport& report) {
    Diagnostics::out() << "Passing over " << candidate << ": " << reason << std::endl;
    if (report)
        report(candidate, reason);
}

// Read-write first; when the system allows reading only, read-only.
std::unique_ptr<PhysicalDisk> openCandidate(const Candidate& candidate, NoAccessList* noAccess) {
    try {
        return candidate.open(DiskAccess::ReadWrite);
    } catch (const DiskIOError& e) {
        // Only refused access or a read-only file system leads to the second open; other errors go
        // straight to probeCandidate.
        if (!e.accessDenied() && e.systemError != EROFS)
            throw;
    }
    try {
        return candidate.open(DiskAccess::ReadOnly);
    } catch (const DiskIOError& e) {
        // Recorded only when reading was refused too.
        if (e.accessDenied() && noAccess)
            noAccess->push_back(candidate.path);
        throw;
    }
}

} // namespace

std::unique_ptr<LooperDisk> probeCandidate(const Candidate& candidate,
                                           const PassedOverReport& report, NoAccessList* noAccess) {
    try {
        auto disk = std::make_unique<LooperDisk>(openCandidate(candidate, noAccess));
        if (disk->isFormatted())
            return disk;
    } catch (const DiskIOError& e) {
        passOver(candidate.name, e.what(), report);
        return nullptr;
    }
    passOver(candidate.name, "it holds no valid looper partition", report);
    return nullptr;
}
