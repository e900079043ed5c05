// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/system/LargeBuffers.h"

#include <cstdlib> // defines __GLIBC__ on glibc

#ifdef __GLIBC__
#include <malloc.h>
#endif

void keepLargeBuffersForReuse() {
#ifdef __GLIBC__
    // glibc maps each multi-MiB transfer chunk afresh and unmaps it on free, faulting in every
    // page again for the next chunk; kept in the heap, the pages are reused.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#endif
}
