// Built on Windows only: mount points are used by macOS discovery, which never runs there.
#include "MountPoint.h"

bool isMountPoint(const std::string&) {
    return false;
}
