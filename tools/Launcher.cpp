// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card: create and inspect looper cards and card images from the command line.
// The program itself is small and links nothing but the C and C++ runtimes: it answers a lone
// --version on its own, and loads the library of its commands (Qt, the audio, archive and
// hashing libraries) only to run one, so that whatever asks for the version pays nothing for
// them.
#include "tools/CommandsEntry.h"
#include "tools/ToolVersion.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <climits>
#include <dlfcn.h>
#include <unistd.h>
#endif
#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace fs = std::filesystem;

namespace {

using Entry = int (*)(int, char**);

// This program's own file; empty when the system cannot say.
fs::path programFile() {
#if defined(_WIN32)
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    return length > 0 && length < path.size() ? fs::path(path.data()) : fs::path();
#elif defined(__APPLE__)
    char path[PATH_MAX];
    std::uint32_t size = sizeof path;
    return _NSGetExecutablePath(path, &size) == 0 ? fs::path(path) : fs::path();
#else
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? fs::path(std::string(path, static_cast<std::size_t>(length))) : fs::path();
#endif
}

// The private program folder of an installation first, then beside the program (a build tree).
fs::path commandsLibrary() {
    const fs::path folder = programFile().parent_path();
    const fs::path installed =
        (folder / ".." / CUEBENCH_PRIVATE_PROGRAM_DIR / COMMANDS_LIBRARY).lexically_normal();
    std::error_code error;
    return fs::exists(installed, error) ? installed : folder / COMMANDS_LIBRARY;
}

// `why` names the library's file.
int cannotLoad(const std::string& why) {
    std::fprintf(stderr, "cuebench-card: Could not load its commands: %s\n", why.c_str());
    return 1; // the exit-status table's "failed"
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", TOOL_VERSION_TEXT);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    const fs::path library = commandsLibrary();
#if defined(_WIN32)
    HMODULE loaded = LoadLibraryW(library.c_str());
    if (!loaded)
        return cannotLoad(library.string() + ": error " + std::to_string(GetLastError()));
    const auto entry =
        reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(loaded, COMMANDS_ENTRY)));
    if (!entry)
        return cannotLoad(library.string() + ": error " + std::to_string(GetLastError()));
#else
    void* loaded = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!loaded)
        return cannotLoad(dlerror());
    const auto entry = reinterpret_cast<Entry>(dlsym(loaded, COMMANDS_ENTRY));
    if (!entry)
        return cannotLoad(dlerror());
#endif
    // The library stays loaded until the program ends: its objects end with it.
    return entry(argc, argv);
}
