// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/device/Win32DiskSize.h"

#include "DiskIO/format/DiskErrors.h"

#include <windows.h>
#include <winioctl.h>

// Opens the drive just to ask for its geometry, and reads the size in bytes from the answer.
std::int64_t getDriveSize(const std::string& devicePath) {
    HANDLE handle = CreateFileA(devicePath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_RANDOM_ACCESS | FILE_FLAG_NO_BUFFERING, nullptr);
    // Returning at once leaves CreateFileA's error code in GetLastError, which Win32Device::size
    // puts in its message.
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    DISK_GEOMETRY_EX geometry{};
    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry,
                                    sizeof geometry, &returned, nullptr);
    // Closed before the result is checked, so the throw below leaks no handle.
    CloseHandle(handle);
    if (!ok)
        throw Win32GetDriveGeometryFailure();
    return geometry.DiskSize.QuadPart;
}
