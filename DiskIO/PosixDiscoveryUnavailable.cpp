// Built on Windows only: child processes and mount points are used by macOS discovery, which
// never runs there.
#include "ChildProcess.h"
#include "MountPoint.h"

ProcessResult runProgram(const std::string& program, const std::vector<std::string>&) {
    throw ChildProcessError("Running " + program + " is not part of this build");
}

bool isMountPoint(const std::string&) {
    return false;
}
