// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

// Size in bytes of a Windows drive (\\.\PhysicalDriveN) from its geometry; -1 when the
// drive cannot be opened; Win32GetDriveGeometryFailure when the geometry call fails.
// Windows builds only.
std::int64_t getDriveSize(const std::string& devicePath);
