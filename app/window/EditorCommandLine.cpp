// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/EditorCommandLine.h"

#include "DiskIO/system/Platform.h"

#include <CuebenchVersion.h>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// Answers the help and version options from the raw arguments, and judges from the platform, the
// environment and the same arguments whether Qt can expect a display. Neither function changes
// argv or keeps state, so Qt can still read the whole command line afterwards.
constexpr const char* HELP_TEXT =
    "Usage: cuebench [QT-OPTION...]\n"
    "Edit the presets and loops of a Quorvale Looper pedal connected over USB. Every change is\n"
    "written to the pedal's card at once.\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the version and exit\n"
    "Every other argument goes to Qt (for example -platform offscreen, -display :1).\n"
    "\n"
    "Environment:\n"
    "  CUEBENCH_CARD_IMAGES  card image files, separated by colons, edited instead of a\n"
    "                        connected pedal\n"
    "\n"
    "cuebench-card does from the command line what the editor does, and more (cuebench-card\n"
    "--help).\n";

} // namespace

// The first option recognised wins: "--version --help" prints the version. Other arguments are
// passed over without complaint.
std::optional<int> answerEditorOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(HELP_TEXT, stdout);
            // Flushing here brings out a failed write of the buffered text, such as to a full
            // disk, while the exit status can still become 1.
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (argument == "--version") {
            std::fputs("cuebench " CUEBENCH_VERSION "\n", stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    return std::nullopt;
}

bool hasGraphicalDisplay(int argc, char** argv) {
    if (Platform::isWindows() || Platform::isMacOS())
        return true;
    // A variable that is set but empty counts as unset, and the next one is tried.
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* value = std::getenv(variable); value && *value)
            return true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // The option's name is enough; the value after it is not checked here.
        if (argument == "-platform" || argument == "-display" || argument == "--platform" ||
            argument == "--display")
            return true;
    }
    return false;
}
