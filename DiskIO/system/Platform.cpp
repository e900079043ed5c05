// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/system/Platform.h"

#include <cstdlib>

namespace Platform {
namespace {

// Decides which system's logic applies: an override comes first, then the environment variable,
// then the system built for.
std::optional<std::string>& overrideName() {
    static std::optional<std::string> name;
    return name;
}

std::string compiledName() {
#if defined(_WIN32)
    return "Windows";
#elif defined(__APPLE__)
    return "Darwin";
#elif defined(__linux__)
    return "Linux";
#else
    return "Unknown";
#endif
}

const std::string& runName() {
    static const std::string name = [] {
        const char* chosen = std::getenv(OS_VARIABLE);
        // An empty variable counts as unset.
        return chosen && *chosen ? std::string(chosen) : compiledName();
    }();
    return name;
}

} // namespace

std::string osName() {
    // The argument of value_or is evaluated even when an override is set, so the first call fixes
    // the run's name either way.
    return overrideName().value_or(runName());
}

void setOsName(std::optional<std::string> name) {
    overrideName() = std::move(name);
}

char pathListSeparator() {
    return isWindows() ? ';' : ':';
}

} // namespace Platform
