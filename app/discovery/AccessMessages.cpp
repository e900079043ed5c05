// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/discovery/AccessMessages.h"

#include "DiskIO/system/Platform.h"

namespace {

// Builds the texts for a looper that was found but cannot be opened, or can only be read.
// noAccessText names every path through joined() and lets allDevices() choose between the udev
// advice and the general one; readOnlyText fills one path into a fixed text.
std::string joined(const std::vector<std::string>& paths) {
    std::string text;
    // The separator goes before each path but the first: "a", "a and b", "a, b and c".
    for (std::size_t i = 0; i < paths.size(); ++i)
        text += (i == 0 ? "" : i + 1 == paths.size() ? " and " : ", ") + paths[i];
    return text;
}

bool allDevices(const std::vector<std::string>& paths) {
    // rfind with position 0 tests the start of the path only. One card image among the devices is
    // enough for false.
    for (const std::string& path : paths)
        if (path.rfind("/dev/", 0) != 0)
            return false;
    return true;
}

} // namespace

std::string noAccessText(const std::vector<std::string>& paths) {
    std::string text =
        "The Quorvale Looper at " + joined(paths) + " was found, but your user may not open it.";
    // The udev rule helps device nodes only, so a list with any other path gets the general
    // advice.
    if (Platform::isLinux() && allDevices(paths))
        return text + " Install the cuebench package, or copy the udev rule "
                      "packaging/linux/70-cuebench.rules from the source tree into "
                      "/etc/udev/rules.d as root; then unplug the pedal, plug it in again "
                      "and Restart.";
    return text + " Give your user permission to read and write it, then Restart.";
}

std::string readOnlyText(const std::string& path) {
    return "The card at " + path +
           " can be read but not written, and Cuebench writes every change to the card at once. "
           "Cuebench opens it read-only: its presets can be looked at, its loops played, saved "
           "and backed up, but nothing can be changed. To edit it, make it writable (the card's "
           "lock switch, or the permissions of the file) and Restart.";
}
