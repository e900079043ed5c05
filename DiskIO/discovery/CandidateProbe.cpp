// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/discovery/CandidateProbe.h"

#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/system/Diagnostics.h"

#include <cerrno>

namespace {

// Turns one candidate into an open, validated disk, or into a report of why it was passed over.
// The candidate is opened first, falling back from read-write to read-only, then wrapped and
// validated. A DiskIOError from any of these steps ends as a report and a null result; other
// exceptions go on to the caller.
void passOver(const std::string& candidate, const std::string& reason,
              const PassedOverReport& report) {
    Diagnostics::out() << "Passing over " << candidate << ": " << reason << std::endl;
    if (report)
        report(candidate, reason);
}

// The system refused this user the device.
bool accessDenied(const DiskIOError& e) {
    return e.error() == EACCES || e.error() == EPERM;
}

// Read-write first when asked; when the system allows reading only, read-only.
std::unique_ptr<PhysicalDisk> openCandidate(const Candidate& candidate, OpenMode mode,
                                            NoAccessList* noAccess) {
    if (mode == OpenMode::ReadWrite) {
        try {
            return candidate.open(OpenMode::ReadWrite);
        } catch (const DiskIOError& e) {
            // Only a refusal or a read-only file system is worth a second try; any other error
            // would hide its cause behind the read-only attempt.
            if (!accessDenied(e) && e.error() != EROFS)
                throw;
        }
    }
    try {
        return candidate.open(OpenMode::ReadOnly);
    } catch (const DiskIOError& e) {
        // Reached only when reading is refused too, so a card that is merely write-protected never
        // lands in this list.
        if (accessDenied(e) && noAccess)
            noAccess->push_back(candidate.path);
        throw;
    }
}

} // namespace

std::unique_ptr<LooperDisk> probeCandidate(const Candidate& candidate, OpenMode mode,
                                           const PassedOverReport& report, NoAccessList* noAccess) {
    try {
        auto disk = std::make_unique<LooperDisk>(openCandidate(candidate, mode, noAccess));
        // A false result means the partition is valid.
        if (!disk->validate())
            return disk;
    } catch (const DiskIOError& e) {
        passOver(candidate.name, e.what(), report);
        return nullptr;
    }
    passOver(candidate.name, "it holds no valid looper partition", report);
    return nullptr;
}
