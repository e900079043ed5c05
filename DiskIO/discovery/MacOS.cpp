// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/discovery/MacOS.h"

#include "DiskIO/discovery/MountPoint.h"
#include "DiskIO/discovery/PropertiesParser.h"
#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/system/Diagnostics.h"
#include "DiskIO/system/Platform.h"

#include <charconv>
#include <chrono>
#include <optional>
#include <thread>

namespace MacOS {
namespace {

// Finds loopers by asking the disk utility for the whole disks, then examining each one's first
// partition by volume name. A match must also have a readable total size, and its volume must be
// unmounted before the disk is listed. Commands, mount checks and waits go through one shared set
// of replaceable functions, so a replacement has to be set before the search starts. The set has
// no lock.
struct Seams {
    ProgramRunner runner;
    MountPointTest mountPointTest;
    UnmountWait wait;
};

// Built on first use and kept for the life of the program, so the setters and the search see the
// same functions.
Seams& seams() {
    static Seams s;
    return s;
}

ProcessResult run(const std::vector<std::string>& arguments) {
    return seams().runner ? seams().runner("diskutil", arguments)
                          : runProgram("diskutil", arguments);
}

bool mounted(const std::string& path) {
    return seams().mountPointTest ? seams().mountPointTest(path) : isMountPoint(path);
}

void waitOnce() {
    if (seams().wait)
        seams().wait();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(UNMOUNT_WAIT_MILLISECONDS));
}

std::string joined(const std::vector<std::string>& arguments) {
    std::string text = "diskutil";
    for (const std::string& argument : arguments)
        text += " " + argument;
    return text;
}

// Output of a successful run; ChildProcessError when it cannot run or ends with another status.
std::string outputOf(const std::vector<std::string>& arguments) {
    ProcessResult result = run(arguments);
    if (result.exitStatus != 0)
        throw ChildProcessError(joined(arguments) + " ended with status " +
                                std::to_string(result.exitStatus));
    // The move is spelled out because a member of a local variable is not moved from automatically
    // on return.
    return std::move(result.output);
}

// The document's top-level dict.
PlistValue topLevelMap(const std::string& output) {
    // The parser files the root's unnamed dict under the key "plist", so that is where the top
    // level is found.
    PlistValue::Map parsed = PropertiesParser::parse(output);
    auto it = parsed.find("plist");
    if (it == parsed.end() || !it->second.isMap())
        throw PlistParseError("The property list holds no top-level dict");
    return std::move(it->second);
}

// A missing key and a value of another kind both give nullopt; an element without text, such as
// <true/>, counts as the latter.
std::optional<std::string> textOf(const PlistValue& map, const std::string& key) {
    const PlistValue* value = map.find(key);
    if (!value || !value->isText())
        return std::nullopt;
    return value->text();
}

// The whole text must be digits: "512" gives 512, while "", "-1", "512 B" and a number too large
// for 64 bits give nullopt.
std::optional<std::uint64_t> decimal(const std::string& text) {
    std::uint64_t number = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (error != std::errc() || stop != end || text.empty())
        return std::nullopt;
    return number;
}

// Compares the first eight characters only, with A to Z lowered by hand so that the locale plays
// no part. A longer name passes whatever follows them; a shorter one never does.
bool namedAfterThePedal(const std::string& volumeName) {
    if (volumeName.size() < 8)
        return false;
    std::string prefix = volumeName.substr(0, 8);
    for (char& c : prefix)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return prefix == "quorvale";
}

// Checks, and waits after each check while it is still mounted; false once given up.
bool waitUntilUnmounted(const std::string& mountPoint) {
    // With the default sleep, 51 waits of 250 ms give a volume about 12.75 s to go away.
    for (int waits = 0;;) {
        const bool stillMounted = mounted(mountPoint);
        Diagnostics::out() << "Mounted?: " << (stillMounted ? "True" : "False") << std::endl;
        if (!stillMounted)
            return true;
        waitOnce();
        if (++waits == MAX_UNMOUNT_WAITS) {
            Diagnostics::out() << "Drive: " << mountPoint << " took too long to UnMount"
                               << std::endl;
            return false;
        }
    }
}

// Runs from the cheapest question to the one with side effects: the partition's name, the disk's
// size, and the unmount last. A disk that is turned down on name or size therefore stays mounted.
std::optional<MacLooperCandidate> examine(const std::string& diskName) {
    const std::string partition = diskName + "s1";
    std::string partitionOutput;
    // A disk without a first partition is ordinary, so a failure here is only noted. A failure of
    // the whole-disk query further down goes to the caller instead.
    try {
        partitionOutput = outputOf({"info", "-plist", partition});
    } catch (const ChildProcessError& e) {
        Diagnostics::out() << "Caught disks1 exception on " << partition << std::endl;
        Diagnostics::out() << e.what() << std::endl;
        return std::nullopt;
    }
    // A plain message in place of a property list would make the parser throw, so it is turned
    // away first.
    if (partitionOutput.starts_with("Could"))
        return std::nullopt;

    const PlistValue partitionInfo = topLevelMap(partitionOutput);
    const std::optional<std::string> volumeName = textOf(partitionInfo, "VolumeName");
    Diagnostics::out() << "Volume Name:" << volumeName.value_or("None") << std::endl;
    if (!volumeName || !namedAfterThePedal(*volumeName))
        return std::nullopt;

    const PlistValue diskInfo = topLevelMap(outputOf({"info", "-plist", diskName}));
    const std::optional<std::string> totalSizeText = textOf(diskInfo, "TotalSize");
    const std::optional<std::uint64_t> totalSize =
        totalSizeText ? decimal(*totalSizeText) : std::nullopt;
    // The size is part of the result, so a disk without a usable one is dropped before its volume
    // is touched.
    if (!totalSize) {
        Diagnostics::out() << "Passing over " << diskName << ": its TotalSize is "
                           << (totalSizeText ? *totalSizeText : "missing") << std::endl;
        return std::nullopt;
    }

    const std::optional<std::string> mountPoint = textOf(partitionInfo, "MountPoint");
    // No mount point, or an empty one, means there is nothing to unmount or wait for.
    if (mountPoint && !mountPoint->empty()) {
        // The exit status of the unmount is not looked at, and a failure to run it is only noted:
        // the wait below decides by whether the volume is still mounted.
        if (mounted(*mountPoint)) {
            try {
                // As an argument vector: the partition's name never passes through a shell.
                run({"unmount", partition});
            } catch (const ChildProcessError& e) {
                Diagnostics::out() << e.what() << std::endl;
            }
        }
        if (!waitUntilUnmounted(*mountPoint))
            return std::nullopt;
    }
    return MacLooperCandidate{diskName, *totalSize};
}

} // namespace

void setProgramRunner(ProgramRunner runner) {
    seams().runner = std::move(runner);
}

void setMountPointTest(MountPointTest test) {
    seams().mountPointTest = std::move(test);
}

void setUnmountWait(UnmountWait wait) {
    seams().wait = std::move(wait);
}

} // namespace MacOS

std::vector<MacLooperCandidate> listLoopersOnMacOS() {
    if (!Platform::isMacOS())
        throw UnsupportedSystem("Don't know how to find loopers on this system");

    // Outside the per-disk handlers: if the list itself cannot be had or read, the whole search
    // fails with that exception.
    const PlistValue disks = MacOS::topLevelMap(MacOS::outputOf({"list", "-plist"}));
    Diagnostics::out() << disks.toString() << std::endl;
    const PlistValue* wholeDisks = disks.find("WholeDisks");
    Diagnostics::out() << (wholeDisks ? wholeDisks->toString() : "None") << std::endl;

    std::vector<MacLooperCandidate> found;
    // An answer without a list of whole disks counts as no loopers found, not as an error.
    if (!wholeDisks || !wholeDisks->isList())
        return found;
    for (const PlistValue& name : wholeDisks->list()) {
        if (!name.isText())
            continue;
        Diagnostics::out() << "diskName:" << name.text() << std::endl;
        // An answer that cannot be read, or a whole disk that cannot be asked about, costs
        // this disk only, not the search.
        try {
            if (auto candidate = MacOS::examine(name.text()))
                found.push_back(std::move(*candidate));
        } catch (const ChildProcessError& e) {
            Diagnostics::out() << "Passing over " << name.text() << ": " << e.what() << std::endl;
        } catch (const PlistParseError& e) {
            Diagnostics::out() << "Passing over " << name.text() << ": " << e.what() << std::endl;
        }
    }
    return found;
}
