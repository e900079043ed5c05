// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/system/ChildProcess.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// macOS discovery: the whole disks whose first partition is a volume named after the pedal,
// found with the disk utility ("diskutil") and unmounted so that the disk can be opened raw.

// A looper found on macOS: the whole disk's name (such as disk3) and its total size in bytes.
using MacLooperCandidate = std::pair<std::string, std::uint64_t>;

// Fails with "Don't know how to find loopers on this system" on any system but macOS.
std::vector<MacLooperCandidate> listLoopersOnMacOS();

namespace MacOS {

// A mounted candidate's volume is checked this many times, with a wait after each check,
// before it is given up.
inline constexpr int MAX_UNMOUNT_WAITS = 51;
inline constexpr int UNMOUNT_WAIT_MILLISECONDS = 250;

// The parts that reach the system, replaceable in tests; an empty function restores the real
// one (runProgram, isMountPoint, a 0.25 s sleep).
using ProgramRunner =
    std::function<ProcessResult(const std::string& program, const std::vector<std::string>&)>;
using MountPointTest = std::function<bool(const std::string& path)>;
using UnmountWait = std::function<void()>;

void setProgramRunner(ProgramRunner runner);
void setMountPointTest(MountPointTest test);
void setUnmountWait(UnmountWait wait);

} // namespace MacOS
