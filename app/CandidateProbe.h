#pragma once

#include "LooperManager.h"
#include "PhysicalDisk.h"

#include <functional>
#include <memory>
#include <string>

// One candidate disk: its name in reports, the path its user knows it by, and how to open it.
struct Candidate {
    std::string name;
    std::string path;
    std::function<std::unique_ptr<PhysicalDisk>(OpenMode)> open;
};

// Opens one candidate, wraps it in a LooperDisk and keeps it when its looper partition
// validates (which also allows writing to it). A candidate this user may read but not write
// (a write-protected card, an image without write permission) is opened for reading only and
// kept read-only when it validates. A candidate that cannot be opened or read, or does not
// validate, is reported and dropped (closing it); nullptr then. When the system refused the
// user any access, the candidate's path is also added to `noAccess`.
std::unique_ptr<LooperDisk> probeCandidate(const Candidate& candidate,
                                           const PassedOverReport& report, NoAccessList* noAccess);
