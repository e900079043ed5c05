// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/DiskIO/discovery/FakeDiskutil.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#ifndef DISKUTIL_STAND_IN_DIR
#error "DISKUTIL_STAND_IN_DIR must name the folder of the stand-in diskutil"
#endif

namespace {

// Puts a scripted diskutil first on PATH and supplies its answers as files. The constructor makes
// a temporary directory and names it in DISKUTIL_ANSWERS; setWholeDisks() and setInfo() write
// answers there, the static builders make the property lists to pass to setInfo(), and calls()
// reads back the call log. Both variables belong to the whole process, so the object must exist
// before the code under test starts diskutil, and a second live one would take over from the
// first.
void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string plistDocument(const std::string& dict) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Test//DTD PLIST 1.0//EN\" \"PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" +
           dict + "</dict>\n</plist>\n";
}

// The element goes in as ready-made XML, so plain strings pass through text() first.
std::string entry(const std::string& key, const std::string& element) {
    return "\t<key>" + key + "</key>\n\t" + element + "\n";
}

std::string text(const std::string& value) {
    return value.empty() ? "<string></string>" : "<string>" + value + "</string>";
}

} // namespace

FakeDiskutil::FakeDiskutil() {
    char pattern[] = "/tmp/fake-diskutil-XXXXXX";
    answers_ = ::mkdtemp(pattern);
    // Copies the value before setenv runs, since changing the variable may invalidate the pointer
    // getenv returned.
    if (const char* path = std::getenv("PATH"))
        oldPath_ = path;
    // The first match on PATH wins, so this folder shadows a real diskutil while other commands
    // are still found.
    const std::string path = std::string(DISKUTIL_STAND_IN_DIR) + ":" + oldPath_.value_or("/bin");
    ::setenv("PATH", path.c_str(), 1);
    ::setenv("DISKUTIL_ANSWERS", answers_.c_str(), 1);
}

FakeDiskutil::~FakeDiskutil() {
    if (oldPath_)
        ::setenv("PATH", oldPath_->c_str(), 1);
    ::unsetenv("DISKUTIL_ANSWERS");
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(answers_, ignored);
}

void FakeDiskutil::setWholeDisks(const std::vector<std::string>& names) {
    std::string all, whole;
    // Each disk also gets a first partition: "disk2" puts disk2 and disk2s1 in AllDisks but only
    // disk2 in WholeDisks.
    for (const std::string& name : names) {
        whole += "\t\t<string>" + name + "</string>\n";
        all += "\t\t<string>" + name + "</string>\n\t\t<string>" + name + "s1</string>\n";
    }
    writeFile(answers_ / "list.plist",
              plistDocument(entry("AllDisks", "<array>\n" + all + "\t</array>") +
                            entry("VolumesFromDisks", "<array/>") +
                            entry("WholeDisks", "<array>\n" + whole + "\t</array>")));
}

void FakeDiskutil::setInfo(const std::string& name, const std::string& answer, int status) {
    writeFile(answers_ / ("info-" + name), answer);
    // The status file is written only for a non-zero exit status.
    if (status != 0)
        writeFile(answers_ / ("info-" + name + ".status"), std::to_string(status));
}

std::vector<std::string> FakeDiskutil::calls() const {
    // If nothing has been logged, the file does not open, getline fails at once and the result is
    // empty.
    std::ifstream log(answers_ / "calls.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
}

std::string FakeDiskutil::partitionInfo(const std::string& identifier,
                                        std::optional<std::string> volumeName,
                                        std::optional<std::string> mountPoint,
                                        std::uint64_t totalSize) {
    std::string dict = entry("DeviceIdentifier", text(identifier));
    // An empty string is not the same as a missing value: it keeps the key, with an empty string
    // element.
    if (mountPoint)
        dict += entry("MountPoint", text(*mountPoint));
    dict += entry("TotalSize", "<integer>" + std::to_string(totalSize) + "</integer>");
    if (volumeName)
        dict += entry("VolumeName", text(*volumeName));
    dict += entry("WholeDisk", "<false/>") + entry("Writable", "<true/>");
    return plistDocument(dict);
}

std::string FakeDiskutil::wholeDiskInfo(const std::string& identifier, std::uint64_t totalSize) {
    // Mount point and volume name are present but empty here, while partitionInfo() can leave them
    // out.
    return plistDocument(
        entry("DeviceIdentifier", text(identifier)) + entry("MountPoint", text("")) +
        entry("TotalSize", "<integer>" + std::to_string(totalSize) + "</integer>") +
        entry("VolumeName", text("")) + entry("WholeDisk", "<true/>"));
}
