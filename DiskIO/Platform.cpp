/*
 * Decides which operating system the code behaves as: a name set at run time wins over the one
 * fixed at compile time, and the path list separator follows that choice.
 */
#include "Platform.h"

namespace Platform {
namespace {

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

} // namespace

std::string osName() {
    return overrideName().value_or(compiledName());
}

void setOsName(std::optional<std::string> name) {
    overrideName() = std::move(name);
}

char pathListSeparator() {
    return isWindows() ? ';' : ':';
}

} // namespace Platform
