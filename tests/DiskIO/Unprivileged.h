// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <unistd.h>

// Permission tests run as root and let a user without privileges meet the card: the user
// nobody, with its group and no supplementary groups (not in the disk group).
inline constexpr unsigned UNPRIVILEGED_ID = 65534;

inline bool runningAsRoot() {
    return ::geteuid() == 0;
}

// Drops this process to that user for good (a forked child does this, as setpriv would);
// false when the system refused.
bool becomeUnprivileged();
