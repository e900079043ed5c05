// SPDX-License-Identifier: GPL-3.0-or-later
// Linux and macOS: the editor's user must be able to open the disk; nothing is relaunched.
#include "broker/Elevation.h"

Elevation ensureElevated() {
    return Elevation::Running;
}
