// SPDX-License-Identifier: GPL-3.0-or-later
// Built everywhere but Windows: the Windows device code exists only in Windows builds.
#include "DiskIO/device/RawDevice.h"
#include "DiskIO/format/DiskErrors.h"

std::unique_ptr<RawDevice> openWin32Device(const std::string& path, OpenMode) {
    throw UnsupportedSystem("Windows drive access is not part of this build (" + path + ")");
}
