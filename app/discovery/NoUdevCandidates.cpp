// Built where there is no udev (Windows, macOS): their discovery never asks for udev candidates.
#include "DiskErrors.h"
#include "UdevCandidates.h"

std::vector<std::string> udevLooperCandidates() {
    throw UnsupportedSystem("udev is not part of this build");
}
