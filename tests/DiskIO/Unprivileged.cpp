// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/DiskIO/Unprivileged.h"

#include <grp.h>

// Groups go first and the user last, because without root the group calls would be refused.
bool becomeUnprivileged() {
    return ::setgroups(0, nullptr) == 0 &&
           ::setresgid(UNPRIVILEGED_ID, UNPRIVILEGED_ID, UNPRIVILEGED_ID) == 0 &&
           ::setresuid(UNPRIVILEGED_ID, UNPRIVILEGED_ID, UNPRIVILEGED_ID) == 0;
}
