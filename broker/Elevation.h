// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Raw disks need administrator rights on Windows: a broker started without them starts itself
// again through the system's elevation facility, with the same arguments, and ends.
// Elsewhere the broker runs as it was started.
enum class Elevation {
    Running,    // this process has the rights it needs: go on
    Relaunched, // an elevated copy was started: end with status 0
    Refused,    // the user or the system refused: end with a failure status
};

Elevation ensureElevated();
