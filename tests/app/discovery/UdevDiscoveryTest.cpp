// SPDX-License-Identifier: GPL-3.0-or-later
// Linux discovery end to end: libudev enumerates a umockdev test bed whose /dev files are card
// images; macOS discovery opens its /dev/diskN there too.
#include "DiskIO/system/Diagnostics.h"
#include "DiskIO/system/Platform.h"
#include "app/discovery/CardImageCandidates.h"
#include "app/discovery/LooperManager.h"
#include "tests/DiskIO/CardImage.h"
#include "tests/DiskIO/discovery/FakeDiskutil.h"
#include "tests/app/discovery/UdevTestbed.h"
#include "tests/support/ScopedDiagnostics.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScopedOsName.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Key;
using testing::Pair;
using testing::UnorderedElementsAre;

// Runs Linux and macOS discovery against device nodes that are plain files, and checks which disks
// come back as loopers and which are passed over, with the reason. The fixture sets the OS name to
// Linux, clears the card image variable and captures diagnostics; a test then adds devices, backs
// their nodes with files and only after that calls discovery. On Linux the vendor id decides which
// disks are candidates, and the content behind the node decides which candidates are loopers.
// Rejected candidates reach the fixture through the callback of recordPassedOver.
constexpr std::uint64_t SMALL_CARD = 256ull << 20;
constexpr const char* PEDAL = PEDAL_VENDOR_ID;
constexpr const char* OTHER_VENDOR = OTHER_VENDOR_ID;

class UdevDiscovery : public testing::Test {
  protected:
    // A fatal failure here keeps the test body from running. That matters because outside the
    // wrapper /dev/sdb would be the machine's own disk, and one test writes to it.
    void SetUp() override {
        ASSERT_TRUE(UdevTestbed::inMockEnvironment())
            << "run this test binary under umockdev-wrapper";
        osName.set("Linux");
    }

    // The callback holds a pointer to the fixture, so it must not outlive the test. Entries keep
    // the order in which discovery reports them.
    PassedOverReport recordPassedOver() {
        return [this](const std::string& candidate, const std::string& reason) {
            passedOver.emplace_back(candidate, reason);
        };
    }

    UdevTestbed bed; // first: the mock-environment check needs a test bed
    // A value inherited from the caller's shell would make discovery use those images instead of
    // the test bed's devices.
    ScopedEnvironment noImages{CARD_IMAGES_VARIABLE, std::nullopt};
    ScopedOsName osName;
    ScopedDiagnostics diagnostics;
    std::vector<std::pair<std::string, std::string>> passedOver;
};

TEST_F(UdevDiscovery, FindsThePedalAmongOtherDisks) {
    CardImage pedal(SMALL_CARD, 2), otherCard(SMALL_CARD, 2);
    bed.addRecordedDevices();
    bed.backWithImage("sdb", pedal.path());
    bed.backWithImage("sdc", otherCard.path()); // a valid card, but not behind the pedal's vendor
    bed.addBlockDevice("sdd", PEDAL);           // the pedal's vendor, but no looper card
    bed.backWithZeros("sdd", SMALL_CARD);

    // sdb1 carries the pedal's vendor id as well but is a partition, so it is not expected here.
    // sdd is a candidate by vendor alone and drops out only when its content is read.
    EXPECT_THAT(listOfValidDisks(), UnorderedElementsAre("sdb", "sdd"));
    const LooperDiskList found = findLoopers(recordPassedOver());

    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->toString(), "LooperDisk(PhysicalDisk('sdb'))");
    EXPECT_TRUE(found[0]->OurDisk().SafeToWrite());
    EXPECT_THAT(passedOver, ElementsAre(Pair("sdd", "it holds no valid looper partition")));
    EXPECT_THAT(diagnostics.str(), HasSubstr("LINUX!\n"));

    // Hashed before the write, so that the last check shows the write reached sdb's image and no
    // other card.
    const std::string before = otherCard.contentHash();
    const Bytes data(SECTOR_SIZE, 0xa5);
    // 4096 is a sector number, the same one readSectors takes below. The node is a hard link to
    // the image, so after the flush the data can be read back through the image's own path.
    found[0]->writeRawSectors(4096, data);
    found[0]->flush();
    EXPECT_EQ(pedal.readSectors(4096, 1), data);
    EXPECT_EQ(otherCard.contentHash(), before);
}

TEST_F(UdevDiscovery, NoCandidatesGiveNoLoopers) {
    CardImage otherCard(SMALL_CARD, 2);
    bed.addBlockDevice("sdc", OTHER_VENDOR);
    bed.backWithImage("sdc", otherCard.path());

    EXPECT_THAT(listOfValidDisks(), IsEmpty());
    EXPECT_THAT(LooperManager().getLooperList(), IsEmpty());
}

// The enumeration order is not fixed in advance: the test takes it from listOfValidDisks and
// expects the loopers in that same order.
TEST_F(UdevDiscovery, TwoPedalsAreFoundInCandidateOrder) {
    CardImage first(SMALL_CARD, 2), second(SMALL_CARD, 2);
    bed.addBlockDevice("sdb", PEDAL);
    bed.backWithImage("sdb", first.path());
    bed.addBlockDevice("sde", PEDAL);
    bed.backWithImage("sde", second.path());

    const std::vector<std::string> candidates = listOfValidDisks();
    // Fatal on mismatch, because the loop below indexes candidates by position.
    ASSERT_THAT(candidates, UnorderedElementsAre("sdb", "sde"));
    const LooperDiskList found = LooperManager().getLooperList();
    ASSERT_EQ(found.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(found[i]->toString(), "LooperDisk(PhysicalDisk('" + candidates[i] + "'))");
}

TEST_F(UdevDiscovery, CandidatesThatCannotBeOpenedOrReadArePassedOver) {
    CardImage pedal(SMALL_CARD, 2);
    bed.addBlockDevice("sdb", PEDAL);
    bed.backWithImage("sdb", pedal.path());
    bed.addBlockDevice("sdf", PEDAL);
    bed.backWithDirectory("sdf"); // opening it for writing fails
    bed.addBlockDevice("sdg", PEDAL);
    bed.backWithZeros("sdg", 4096); // ends long before the looper partition

    // The two bad candidates must not end the search: sdb is still found, and each failure is
    // reported with its own reason.
    const LooperDiskList found = findLoopers(recordPassedOver());

    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->toString(), "LooperDisk(PhysicalDisk('sdb'))");
    EXPECT_THAT(passedOver,
                UnorderedElementsAre(Pair("sdf", HasSubstr("Could not open /dev/sdf")),
                                     Pair("sdg", HasSubstr("Could not read /dev/sdg"))));
}

TEST_F(UdevDiscovery, CardImagesReplaceTheSystemsDevices) {
    CardImage pedal(SMALL_CARD, 2), image(SMALL_CARD, 2);
    bed.addBlockDevice("sdb", PEDAL);
    bed.backWithImage("sdb", pedal.path());
    // Destroyed at the end of the test body, before the fixture's own setting of the same
    // variable.
    ScopedEnvironment images(CARD_IMAGES_VARIABLE, image.path());

    const LooperDiskList found = LooperManager().getLooperList();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->toString(), "LooperDisk(PhysicalDisk('" + image.path() + "'))");
    // The line that Linux discovery prints is absent, so the udev devices were not even looked at,
    // although sdb holds a valid card.
    EXPECT_THAT(diagnostics.str(), testing::Not(HasSubstr("LINUX!")));
}

// Adds no udev devices: the disk names come from the fake diskutil, and the test bed only supplies
// the files behind them.
TEST_F(UdevDiscovery, MacOSLoopersAreOpenedAsWholeDisksWithTheirTotalSize) {
    CardImage pedal(SMALL_CARD, 2);
    bed.backWithImage("disk2", pedal.path());
    bed.backWithZeros("disk3", SMALL_CARD);
    FakeDiskutil diskutil;
    diskutil.setWholeDisks({"disk2", "disk3"});
    // Deliberately unlike the image's 268435456 bytes, so the getSize check below can only pass
    // with the size diskutil reports.
    constexpr std::uint64_t totalSize = 31914983424;
    // Both disks get the same partition details, so only their content tells them apart: disk2
    // holds a card, disk3 zeros.
    for (const char* disk : {"disk2", "disk3"}) {
        const std::string partition = std::string(disk) + "s1";
        diskutil.setInfo(partition,
                         FakeDiskutil::partitionInfo(partition, "QUORVALE", "", 67108864));
        diskutil.setInfo(disk, FakeDiskutil::wholeDiskInfo(disk, totalSize));
    }
    osName.set("Darwin");

    const LooperDiskList found = findLoopersOnMacOS(recordPassedOver());

    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->toString(), "LooperDisk(PhysicalDisk('disk2'))");
    EXPECT_EQ(found[0]->OurDisk().getSize(), totalSize);
    EXPECT_TRUE(found[0]->OurDisk().SafeToWrite());
    // Key compares the candidate's name only and leaves the wording of the reason open.
    EXPECT_THAT(passedOver, ElementsAre(Key("disk3")));
    EXPECT_THAT(diagnostics.str(), HasSubstr("diskname, disksize: ('disk2', 31914983424)"));
}

} // namespace
