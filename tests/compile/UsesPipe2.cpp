// SPDX-License-Identifier: GPL-3.0-or-later
// Must not compile under the macOS check: pipe2 is a Linux call that macOS lacks. The
// check's test of itself.
#include <fcntl.h>
#include <unistd.h>

int makePipe(int ends[2]) {
    return ::pipe2(ends, O_CLOEXEC);
}
