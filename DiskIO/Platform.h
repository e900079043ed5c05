#pragma once

#include <optional>
#include <string>

// The one run-time switch on the operating system's name: "Windows", "Linux" or "Darwin".
// Tests set it to exercise the other systems' logic on this machine.
namespace Platform {

std::string osName();
void setOsName(std::optional<std::string> name); // nullopt goes back to the real system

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
