// SPDX-License-Identifier: GPL-3.0-or-later
// The udev rule the package installs, applied to the recorded devices of the discovery tests:
// the pedal's disk and partition get the seat's access, the other disk nothing.
#include "tests/app/discovery/UdevRule.h"

#include "tests/app/discovery/UdevTestbed.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

using Tags = std::set<std::string>;

TEST(UdevRule, GivesTheSeatThePedalsDisksAndNothingElse) {
    UdevTestbed bed;
    ASSERT_TRUE(UdevTestbed::inMockEnvironment()) << "run this test binary under umockdev-wrapper";
    const UdevTestbed::Recorded devices = bed.addRecordedDevices();
    // The pedal's vendor id as a property only, with no USB device behind it: not the pedal.
    const std::string bare = bed.addBlockDevice("sdd", PEDAL_VENDOR_ID);
    const UdevRules rules(CUEBENCH_UDEV_RULE);

    EXPECT_EQ(rules.tagsFor(devices.sdb), Tags{"uaccess"});
    EXPECT_EQ(rules.tagsFor(devices.sdb1), Tags{"uaccess"});
    EXPECT_EQ(rules.tagsFor(devices.sdc), Tags{});
    EXPECT_EQ(rules.tagsFor(bare), Tags{});
    EXPECT_EQ(rules.tagsFor(devices.pedalUsb), Tags{}) << "only its disks";
}

TEST(UdevRule, KeysThatAreNotUnderstoodAreRefused) {
    const std::string path = testing::TempDir() + "/unknown.rules";
    for (const char* rule :
         {"SUBSYSTEM==\"block\", MODE=\"0666\"", "SUBSYSTEM==\"block\", RUN+=\"/bin/sh\"",
          "SUBSYSTEM==\"block\" TAG+=\"uaccess\"", "PROGRAM==\"x\", TAG+=\"uaccess\""}) {
        std::ofstream(path) << rule << "\n";
        EXPECT_THROW(UdevRules{path}, std::runtime_error) << rule;
    }
}

} // namespace
