// SPDX-License-Identifier: GPL-3.0-or-later
// Built on Windows only: device files are opened the POSIX way on Linux and macOS builds.
#include "DiskIO/device/RawDevice.h"
#include "DiskIO/format/DiskErrors.h"

std::unique_ptr<RawDevice> openPosixDevice(const std::string& path, OpenMode) {
    throw UnsupportedSystem("POSIX device access is not part of this build (" + path + ")");
}
