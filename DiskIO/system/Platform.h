// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

// The one run-time switch on the operating system's name: "Windows", "Linux" or "Darwin".
// Tests set it to exercise the other systems' logic on this machine, and a whole run takes
// another system's paths when the environment variable CUEBENCH_OS names it (read once, at the
// first question): CUEBENCH_OS=Windows runs the editor's Windows path, through the broker.
namespace Platform {

inline constexpr const char* OS_VARIABLE = "CUEBENCH_OS";

std::string osName();
// nullopt goes back to the run's system: CUEBENCH_OS when set, else the system built for.
void setOsName(std::optional<std::string> name);

inline bool isWindows() {
    return osName() == "Windows";
}
inline bool isLinux() {
    return osName() == "Linux";
}
inline bool isMacOS() {
    return osName() == "Darwin";
}

// Separator of path lists in environment variables on this system.
char pathListSeparator();

} // namespace Platform
