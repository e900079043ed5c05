// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/device/PhysicalDisk.h"
#include "DiskIO/format/LooperDisk.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Told of each candidate passed over, with the reason (it cannot be opened or read, or it
// holds no valid looper partition). The same goes to the diagnostic lines.
using PassedOverReport =
    std::function<void(const std::string& candidate, const std::string& reason)>;

// The candidates that look like the pedal (the pedal's vendor id, a listed card image) but that
// the system does not let this user open, kept apart by their paths: the user can mend that.
using NoAccessList = std::vector<std::string>;

// One candidate disk: its name in reports, the path its user knows it by, and how to open it.
struct Candidate {
    std::string name;
    std::string path;
    std::function<std::unique_ptr<PhysicalDisk>(OpenMode)> open;
};

// Opens one candidate, wraps it in a LooperDisk and keeps it when its looper partition
// validates (which also allows writing to it). Asked for reading and writing, a candidate this
// user may read but not write (a write-protected card, an image without write permission) is
// opened read-only and kept read-only when it validates. A candidate that cannot be opened or
// read, or does not validate, is reported and dropped (closing it); nullptr then. When the
// system refused the user any access, the candidate's path is also added to `noAccess`.
std::unique_ptr<LooperDisk> probeCandidate(const Candidate& candidate,
                                           OpenMode mode = OpenMode::ReadWrite,
                                           const PassedOverReport& report = {},
                                           NoAccessList* noAccess = nullptr);
