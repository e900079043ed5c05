// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The commands of cuebench-card live in a library of their own, which the program loads only
// when a command runs: this is the one function it takes from there, under this name.
inline constexpr const char* COMMANDS_ENTRY = "cuebenchCardCommands";
// The library's file, in the private program folder of an installation ("../lib/cuebench" from
// <prefix>/bin) or, in a build tree, beside the program.
#if defined(_WIN32)
inline constexpr const char* COMMANDS_LIBRARY = "cuebench-card-commands.dll";
#elif defined(__APPLE__)
inline constexpr const char* COMMANDS_LIBRARY = "libcuebench-card-commands.dylib";
#else
inline constexpr const char* COMMANDS_LIBRARY = "libcuebench-card-commands.so";
#endif

#if defined(_WIN32)
#define CUEBENCH_COMMANDS_EXPORT extern "C" __declspec(dllexport)
#else
#define CUEBENCH_COMMANDS_EXPORT extern "C" __attribute__((visibility("default")))
#endif
// Parses the command line and runs the command: the program's exit status.
CUEBENCH_COMMANDS_EXPORT int cuebenchCardCommands(int argc, char** argv);
