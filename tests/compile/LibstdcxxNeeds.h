// SPDX-License-Identifier: GPL-3.0-or-later
// Force-included by the macOS compile check. libstdc++ is built for glibc with its
// extensions and calls three of them from its own headers; declaring just those keeps every
// other glibc extension hidden from the sources under check.
#pragma once

#include <pthread.h>
#include <time.h>

extern "C" {
long syscall(long number, ...) noexcept;
int pthread_cond_clockwait(pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock,
                           const struct timespec* until);
int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock,
                            const struct timespec* until) noexcept;
}
