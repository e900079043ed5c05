/*
 * Turns one openable disk into a validated LooperDisk or a logged and reported nullptr, so one bad
 * candidate need not end a search.
 */
#include "CandidateProbe.h"

#include "Diagnostics.h"
#include "DiskErrors.h"

namespace {

void passOver(const std::string& candidate, const std::string& reason,
              const PassedOverReport& report) {
    Diagnostics::out() << "Passing over " << candidate << ": " << reason << std::endl;
    if (report)
        report(candidate, reason);
}

} // namespace

std::unique_ptr<LooperDisk>
probeCandidate(const std::string& candidate,
               const std::function<std::unique_ptr<PhysicalDisk>()>& open,
               const PassedOverReport& report) {
    try {
        // An empty result from validate() means success; a DiskIOError from opening or validating
        // reaches the catch below, while other exceptions leave this function.
        auto disk = std::make_unique<LooperDisk>(open());
        if (!disk->validate())
            return disk;
    } catch (const DiskIOError& e) {
        passOver(candidate, e.what(), report);
        return nullptr;
    }
    passOver(candidate, "it holds no valid looper partition", report);
    return nullptr;
}
