#pragma once

#include "LooperManager.h"
#include "PhysicalDisk.h"

#include <functional>
#include <memory>
#include <string>

// Opens one candidate, wraps it in a LooperDisk and keeps it when its looper partition
// validates (which also allows writing to it). A candidate that cannot be opened or read, or
// does not validate, is reported and dropped (closing it); nullptr then.
std::unique_ptr<LooperDisk>
probeCandidate(const std::string& candidate,
               const std::function<std::unique_ptr<PhysicalDisk>()>& open,
               const PassedOverReport& report);
