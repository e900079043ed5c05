// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Lets the heap keep blocks of up to 64 MiB for reuse; a no-op off glibc. Call it first
// thing in main, before any audio or broker transfer.
void keepLargeBuffersForReuse();
