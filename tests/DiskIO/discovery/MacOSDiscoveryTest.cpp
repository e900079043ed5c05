// SPDX-License-Identifier: GPL-3.0-or-later
// macOS discovery on this machine: the stand-in diskutil answers from test files, the
// mount-point test and the 0.25 s wait are replaced.
#include "DiskIO/discovery/MacOS.h"
#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/system/Diagnostics.h"
#include "DiskIO/system/Platform.h"
#include "tests/DiskIO/discovery/FakeDiskutil.h"
#include "tests/support/ScopedDiagnostics.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScopedOsName.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using testing::HasSubstr;
using testing::Not;

// Each test runs as if on "Darwin", with diskutil answered by the fake and the wait between mount
// checks reduced to a counter. SetUp installs the hooks and TearDown clears them, so one test's
// replacements never reach the next.
class MacOSDiscovery : public testing::Test {
  protected:
    void SetUp() override {
        osName.set("Darwin");
        MacOS::setUnmountWait([this] { ++waits; });
        // By default no path counts as mounted, so a test that does not care about unmounting
        // never gets into the wait loop.
        MacOS::setMountPointTest([](const std::string&) { return false; });
    }
    void TearDown() override {
        // The hooks belong to MacOS and outlive the fixture, while the lambdas in them capture
        // this fixture or locals of a test. Left in place they would be called after those objects
        // are gone.
        MacOS::setUnmountWait({});
        MacOS::setMountPointTest({});
        MacOS::setProgramRunner({});
    }

    // Compares the whole argument line, as in "unmount disk2s1". It looks at the calls made so
    // far, so a mount-point lambda can ask in the middle of a run whether the unmount has already
    // happened.
    bool called(const std::string& call) const {
        const auto calls = diskutil.calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    FakeDiskutil diskutil;
    ScopedOsName osName;
    ScopedDiagnostics diagnostics;
    int waits = 0;
};

// Ten disks, one case each. The name test ignores case and looks at the beginning: "QUORVALE 3",
// "quorvale" and "Quorvale1" are taken, while "QUORVAL", one letter short, is not. Bad answers for
// one disk must not stop the search of the others.
TEST_F(MacOSDiscovery, TakesTheDisksWhoseFirstVolumeIsNamedAfterThePedal) {
    diskutil.setWholeDisks(
        {"disk0", "disk1", "disk2", "disk3", "disk4", "disk5", "disk6", "disk7", "disk8", "disk9"});
    using F = FakeDiskutil;
    diskutil.setInfo("disk0s1", F::partitionInfo("disk0s1", "Macintosh HD", "/", 499000000000));
    diskutil.setInfo("disk0", F::wholeDiskInfo("disk0", 500000000000));
    diskutil.setInfo("disk1s1", "Could not find disk: disk1s1\n"); // no first partition
    diskutil.setInfo("disk2s1",
                     F::partitionInfo("disk2s1", "QUORVALE 3", "/Volumes/QUORVALE 3", 67108864));
    diskutil.setInfo("disk2", F::wholeDiskInfo("disk2", 4294967296));
    diskutil.setInfo("disk3s1", F::partitionInfo("disk3s1", "quorvale", "", 67108864));
    diskutil.setInfo("disk3", F::wholeDiskInfo("disk3", 8000000000));
    diskutil.setInfo("disk4s1", F::partitionInfo("disk4s1", "Quorvale1", std::nullopt, 1048576));
    diskutil.setInfo("disk4", F::wholeDiskInfo("disk4", 2000000000));
    diskutil.setInfo("disk5s1", F::partitionInfo("disk5s1", "QUORVAL", std::nullopt, 1048576));
    diskutil.setInfo("disk5", F::wholeDiskInfo("disk5", 2000000000));
    diskutil.setInfo("disk6s1", "", 1); // diskutil fails
    // A volume without a name (disk7s1) and one with an empty name (disk8s1) are both passed over.
    diskutil.setInfo("disk7s1", F::partitionInfo("disk7s1", std::nullopt, std::nullopt, 512));
    diskutil.setInfo("disk8s1", F::partitionInfo("disk8s1", "", std::nullopt, 512));
    diskutil.setInfo("disk9s1", "<plist><dict><key>VolumeName"); // unreadable answer
    // The pedal's volume stays mounted until diskutil has been asked to unmount it.
    MacOS::setMountPointTest([this](const std::string& path) {
        // Turns false as soon as the unmount call is recorded, so the first check after it already
        // succeeds and no wait is counted.
        return path == "/Volumes/QUORVALE 3" && !called("unmount disk2s1");
    });

    // The sizes come from the whole-disk answers, not from the partitions: disk2 gives 4294967296
    // although its first volume has only 67108864 bytes.
    const std::vector<MacLooperCandidate> expected = {
        {"disk2", 4294967296}, {"disk3", 8000000000}, {"disk4", 2000000000}};
    EXPECT_EQ(listLoopersOnMacOS(), expected);

    const std::string log = diagnostics.str();
    EXPECT_THAT(log, HasSubstr("diskName:disk0\n"));
    EXPECT_THAT(log, HasSubstr("Volume Name:QUORVAL\n"));
    EXPECT_THAT(log, HasSubstr("Volume Name:None\n"));
    EXPECT_THAT(log, HasSubstr("Caught disks1 exception on disk6s1\n"));
    EXPECT_THAT(log, HasSubstr("Passing over disk9"));
    // A disk without a first partition is an ordinary answer. Only a failing diskutil, as for
    // disk6s1, is logged as an exception.
    EXPECT_THAT(log, Not(HasSubstr("Caught disks1 exception on disk1s1")));
    EXPECT_TRUE(called("list -plist"));
    EXPECT_TRUE(called("info -plist disk2"));
    EXPECT_FALSE(called("info -plist disk5")) << "a refused volume needs no whole-disk answer";
    const auto calls = diskutil.calls();
    // Only disk2's volume is mounted. disk3 has an empty mount point and disk4 none, and neither
    // may be unmounted.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.starts_with("unmount"); }),
              1);
    EXPECT_EQ(waits, 0);
}

// One run of the wait loop and its expected outcome. A wait follows each check that still finds
// the volume mounted, so waits equals checksMounted until the limit of 51 is reached.
struct MountCase {
    bool mounted;      // the volume is mounted when discovery comes to it
    int checksMounted; // how many checks after the unmount still find it mounted
    bool taken;
    int waits;
};

// Short names in test listings (the default prints the raw bytes of the case).
void PrintTo(const MountCase& c, std::ostream* os) {
    *os << (c.mounted ? "mounted" : "unmounted") << ", still mounted for " << c.checksMounted
        << " checks";
}

// The parameter comes in through WithParamInterface because MacOSDiscovery already derives from
// testing::Test.
class MountPointWait : public MacOSDiscovery, public testing::WithParamInterface<MountCase> {};

TEST_P(MountPointWait, WaitsAQuarterSecondAfterEachCheckAndGivesUpAfterThe51stWait) {
    const MountCase c = GetParam();
    diskutil.setWholeDisks({"disk3"});
    diskutil.setInfo("disk3s1", FakeDiskutil::partitionInfo("disk3s1", "QUORVALE",
                                                            "/Volumes/QUORVALE", 67108864));
    diskutil.setInfo("disk3", FakeDiskutil::wholeDiskInfo("disk3", 4294967296));
    int checksAfterUnmount = 0;
    MacOS::setMountPointTest([&](const std::string& path) {
        EXPECT_EQ(path, "/Volumes/QUORVALE");
        if (!c.mounted)
            return false;
        // Checks made before the unmount request report the volume as mounted and are not counted.
        if (!called("unmount disk3s1"))
            return true;
        // With checksMounted 1 the first check compares 0 < 1 and finds it mounted, the second
        // compares 1 < 1 and finds it gone: one wait.
        return checksAfterUnmount++ < c.checksMounted;
    });

    const auto found = listLoopersOnMacOS();

    EXPECT_EQ(found.size(), c.taken ? 1u : 0u);
    EXPECT_EQ(waits, c.waits);
    EXPECT_EQ(called("unmount disk3s1"), c.mounted);
    const std::string tooLong = "Drive: /Volumes/QUORVALE took too long to UnMount";
    // The message must appear exactly when the disk is dropped. Running out of waits is logged,
    // not thrown.
    EXPECT_EQ(diagnostics.str().find(tooLong) != std::string::npos, !c.taken);
}

// 50 and 51 stand on either side of the limit: after 50 waits the next check finds the volume gone
// and the disk is taken, after the 51st wait it is given up. 1000 shows that the count stops at
// 51.
INSTANTIATE_TEST_SUITE_P(Waits, MountPointWait,
                         testing::Values(MountCase{false, 0, true, 0}, MountCase{true, 0, true, 0},
                                         MountCase{true, 1, true, 1}, MountCase{true, 50, true, 50},
                                         MountCase{true, 51, false, 51},
                                         MountCase{true, 1000, false, 51}));

// Without the list of disks there is nothing to go on with, so the error reaches the caller. The
// next test has the same error for a single disk, where it is only logged.
TEST_F(MacOSDiscovery, AMissingDiskUtilityIsAnError) {
    ScopedEnvironment noPath("PATH", "/nonexistent");
    EXPECT_THROW(listLoopersOnMacOS(), ChildProcessError);
}

TEST_F(MacOSDiscovery, AProgramThatCannotBeRunIsLoggedAndSkipped) {
    diskutil.setWholeDisks({"disk2"});
    MacOS::setProgramRunner([](const std::string& program, const std::vector<std::string>& args) {
        if (args[0] == "list")
            return runProgram(program, args);
        throw ChildProcessError("Could not start diskutil: No such file or directory");
    });
    EXPECT_TRUE(listLoopersOnMacOS().empty());
    EXPECT_THAT(diagnostics.str(), HasSubstr("Caught disks1 exception on disk2s1\n"));
}

// Does not use the fixture, whose SetUp would set the name to "Darwin". "Plan9" shows that an
// unknown name is refused like a known one.
TEST(MacOSDiscoveryElsewhere, FailsOnAnyOtherSystem) {
    ScopedOsName osName;
    for (const char* os : {"Linux", "Windows", "Plan9"}) {
        osName.set(os);
        try {
            listLoopersOnMacOS();
            ADD_FAILURE() << os;
        } catch (const UnsupportedSystem& e) {
            EXPECT_STREQ(e.what(), "Don't know how to find loopers on this system");
        }
    }
}

} // namespace
