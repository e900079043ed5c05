// SPDX-License-Identifier: GPL-3.0-or-later
// Must not compile under the Windows check: mkdtemp is a POSIX call that Windows lacks. The
// check's test of itself.
#include <cstdlib>
#include <unistd.h>

char* makeDirectory(char* pattern) {
    return ::mkdtemp(pattern);
}
