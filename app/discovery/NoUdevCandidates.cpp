// SPDX-License-Identifier: GPL-3.0-or-later
// Built where there is no udev (Windows, macOS): their discovery never asks for udev candidates.
#include "DiskIO/format/DiskErrors.h"
#include "app/discovery/UdevCandidates.h"

std::vector<std::string> udevLooperCandidates() {
    throw UnsupportedSystem("udev is not part of this build");
}
