#pragma once

#include "LooperDisk.h"
#include "PhysicalDisk.h"

#include <functional>
#include <memory>
#include <string>

// Told of each candidate passed over, with the reason (it cannot be opened or read, or it
// holds no valid looper partition). The same goes to the diagnostic lines.
using PassedOverReport =
    std::function<void(const std::string& candidate, const std::string& reason)>;

// Opens one candidate, wraps it in a LooperDisk and keeps it when its looper partition
// validates (which also allows writing to it). A candidate that cannot be opened or read, or
// does not validate, is reported and dropped (closing it); nullptr then.
std::unique_ptr<LooperDisk>
probeCandidate(const std::string& candidate,
               const std::function<std::unique_ptr<PhysicalDisk>()>& open,
               const PassedOverReport& report = {});
