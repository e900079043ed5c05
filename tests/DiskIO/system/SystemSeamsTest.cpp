// SPDX-License-Identifier: GPL-3.0-or-later
// The real child-process runner and mount-point test behind macOS discovery.
#include "DiskIO/discovery/MountPoint.h"
#include "DiskIO/system/ChildProcess.h"
#include "tests/support/TestFolder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Starts real programs through runProgram and checks what comes back: the captured text, the exit
// status, and an exception when there is no such program. The last test asks isMountPoint about
// paths of the real file system. The tests share no state and run in any order, but they need sh,
// printf, head and cat, and a mounted /proc.
TEST(RunProgram, CapturesOutputAndExitStatus) {
    const ProcessResult r = runProgram("sh", {"-c", "printf 'a b'; echo oops >&2; exit 3"});
    EXPECT_EQ(r.output, "a b");
    EXPECT_EQ(r.exitStatus, 3);
}

TEST(RunProgram, HandsArgumentsOverWithoutAShell) {
    // printf repeats its format for each argument, so three arguments give three fields. A shell
    // would have split at the semicolon and expanded the rest.
    const ProcessResult r = runProgram("printf", {"%s|", "disk2s1; rm -rf x", "$(id)", "*"});
    EXPECT_EQ(r.output, "disk2s1; rm -rf x|$(id)|*|");
    EXPECT_EQ(r.exitStatus, 0);
}

TEST(RunProgram, ReadsOutputLargerThanThePipe) {
    const ProcessResult r = runProgram("head", {"-c", "1000000", "/dev/zero"});
    EXPECT_EQ(r.output.size(), 1000000u);
}

TEST(RunProgram, GivesTheChildEmptyInput) {
    // Without arguments cat copies its input until it ends, so this call returns only because the
    // input ends at once.
    EXPECT_EQ(runProgram("cat", {}).output, "");
}

TEST(RunProgram, ReportsASignalAsStatusAbove128) {
    EXPECT_EQ(runProgram("sh", {"-c", "kill -9 $$"}).exitStatus, 128 + 9);
}

TEST(RunProgram, CapturesStandardErrorAndAddsToTheEnvironmentWhenAsked) {
    // A megabyte on each stream: neither may block the child while the other is read.
    const ProcessResult r = runProgram(
        "sh", {"-c", "head -c 1000000 /dev/zero; head -c 1000000 /dev/zero >&2; echo \"$X\" >&2"},
        ProcessOptions{true, {"X=a b"}});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.output.size(), 1000000u);
    // The 4 extra bytes are "a b" and the newline from echo, which runs after head.
    EXPECT_EQ(r.errors.size(), 1000000u + 4);
    EXPECT_EQ(r.errors.substr(1000000), "a b\n");
}

TEST(RunProgram, AProgramThatCannotBeFoundIsAnError) {
    EXPECT_THROW(runProgram("no-such-program-cuebench", {}), ChildProcessError);
}

TEST(IsMountPoint, AnswersForRootsDirectoriesLinksAndMissingPaths) {
    const auto dir = testFolder("cuebench-mount-point");
    std::filesystem::create_directories(dir);
    const auto link = dir / "root-link";
    std::filesystem::remove(link);
    std::filesystem::create_directory_symlink("/", link);

    EXPECT_TRUE(isMountPoint("/"));
    EXPECT_TRUE(isMountPoint("/proc"));
    EXPECT_FALSE(isMountPoint(dir.string()));
    // The link leads to a mount point, but the link itself is judged.
    EXPECT_FALSE(isMountPoint(link.string()));
    EXPECT_FALSE(isMountPoint((dir / "missing").string()));
    EXPECT_FALSE(isMountPoint(""));
    std::filesystem::remove_all(dir);
}

} // namespace
