// SPDX-License-Identifier: GPL-3.0-or-later
// Windows file locks: LockFileEx over every byte the file could have, failing at once when
// another holds it; released by UnlockFileEx, and by Windows when the handle closes or the
// process ends.
#include "DiskIO/system/FileLock.h"
#include "DiskIO/system/Win32CommandLine.h"

#include <windows.h>

namespace {

// The lock is on a range, not on data: an empty file serves.
constexpr DWORD WHOLE_RANGE = MAXDWORD;

} // namespace

FileLock::FileLock(const std::string& path) {
    // Shared for reading and writing, so that the other program can open the file to wait for
    // the lock: the lock, not the sharing mode, is what keeps them apart. A link (a reparse
    // point) is opened itself, not what it points to, and then refused.
    const HANDLE file = ::CreateFileW(
        widenUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        link_ = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        ::CloseHandle(file);
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

bool FileLock::tryLock() {
    if (!opened() || held_)
        return held_;
    OVERLAPPED from{}; // offset 0
    held_ = ::LockFileEx(reinterpret_cast<HANDLE>(handle_),
                         LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, WHOLE_RANGE,
                         WHOLE_RANGE, &from) != 0;
    return held_;
}

FileLock::~FileLock() {
    if (!opened())
        return;
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    if (held_) {
        OVERLAPPED from{};
        ::UnlockFileEx(file, 0, WHOLE_RANGE, WHOLE_RANGE, &from);
    }
    ::CloseHandle(file);
}
