// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/discovery/CardImages.h"
#include "app/discovery/LooperManager.h"

#include <string>
#include <vector>

// Each image opened and validated like a device, in the order given.
LooperDiskList findLoopersInImages(const std::vector<std::string>& paths,
                                   const PassedOverReport& report = {},
                                   OpenMode mode = OpenMode::ReadWrite,
                                   NoAccessList* noAccess = nullptr);
