// SPDX-License-Identifier: GPL-3.0-or-later
// What discovery makes of a candidate the system will not open as asked: read-only when it may
// only be read, kept apart when this user may not open it at all, passed over otherwise.
#include "DiskIO/discovery/CandidateProbe.h"

#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "DiskIO/system/Diagnostics.h"
#include "tests/DiskIO/CardImage.h"

#include <cerrno>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Runs probeCandidate over a table of open results and checks whether a disk comes back, in which
// mode it was opened, what reason is reported and whether the path joins the no-access list. Each
// row gives the errno for a read-write and a read-only open; the candidate's opener throws it or
// opens a real temporary card image. Hashes taken before the probe and after the disk is released
// must match, so probing may not change the card.
constexpr std::uint64_t SMALL_CARD = 256ull << 20;
constexpr int OPENS = 0; // the open succeeds

struct ProbeCase {
    const char* name;
    int readWrite; // errno of the read-write open, or OPENS
    int readOnly;  // errno of the read-only open, or OPENS
    bool validCard;
    bool kept;
    bool noAccess;
    const char* reason; // in the passed-over report
};

// Lets GoogleTest show a failing row by its name instead of a dump of its bytes.
void PrintTo(const ProbeCase& c, std::ostream* os) {
    *os << c.name;
}

class CandidateProbe : public testing::TestWithParam<ProbeCase> {
  protected:
    void SetUp() override { Diagnostics::setStream(nullptr); }
    // The stream is shared by the whole process, so later tests need it put back.
    void TearDown() override { Diagnostics::setStream(&std::cout); }
};

TEST_P(CandidateProbe, OpensAsTheSystemAllows) {
    const ProbeCase& c = GetParam();
    CardImage card(SMALL_CARD, 2);
    // Blanks the superblock so that the image still opens but fails validation. This comes before
    // the hash is taken, so it does not count as a change.
    if (!c.validCard)
        card.writeSectors(SECTOR_SUPERBLOCK_OFFSET, Bytes(SECTOR_SIZE, 0));
    const std::string before = card.contentHash();
    std::vector<OpenMode> asked;
    // "/dev/sdb" is only a label for messages and the no-access list; the opener uses the image
    // and records each mode it was asked for.
    const Candidate candidate{
        "sdb", "/dev/sdb", [&](OpenMode access) {
            asked.push_back(access);
            const int error = access == OpenMode::ReadWrite ? c.readWrite : c.readOnly;
            if (error != OPENS)
                throw DiskIOError::fromErrno("Could not open", "/dev/sdb", error);
            return PhysicalDisk::openImage(card.path(), access);
        }};
    std::vector<std::string> reasons;
    NoAccessList noAccess;

    auto disk = probeCandidate(
        candidate, OpenMode::ReadWrite,
        [&](const std::string&, const std::string& why) { reasons.push_back(why); }, &noAccess);

    EXPECT_EQ(disk != nullptr, c.kept);
    if (disk) {
        // A disk kept although its read-write open failed must have come from the read-only retry.
        const bool readOnly = c.readWrite != OPENS;
        EXPECT_EQ(dynamic_cast<PhysicalDisk&>(disk->OurDisk()).readOnly(), readOnly);
        EXPECT_TRUE(disk->OurDisk().SafeToWrite()) << "validated";
        EXPECT_THAT(reasons, IsEmpty());
    } else {
        // Exactly one reason is expected, even for a candidate that also goes on the no-access
        // list.
        EXPECT_THAT(reasons, ElementsAre(HasSubstr(c.reason)));
    }
    EXPECT_EQ(noAccess, c.noAccess ? NoAccessList{"/dev/sdb"} : NoAccessList{});
    // The Missing and Busy rows would open read-only, so a retry after ENOENT or EBUSY would show
    // up as a second request and a kept disk.
    const bool writingRefused =
        c.readWrite == EACCES || c.readWrite == EPERM || c.readWrite == EROFS;
    EXPECT_EQ(asked.size(), writingRefused ? 2u : 1u)
        << "read-only is tried only when writing is refused";
    // Releases the disk first, so that anything written on closing is in the hash too.
    disk.reset();
    EXPECT_EQ(card.contentHash(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CandidateProbe,
    testing::Values(ProbeCase{"ReadWrite", OPENS, OPENS, true, true, false, ""},
                    ProbeCase{"WriteProtectedCard", EROFS, OPENS, true, true, false, ""},
                    ProbeCase{"ReadPermissionOnly", EACCES, OPENS, true, true, false, ""},
                    ProbeCase{"ReadableButNotALooperCard", EACCES, OPENS, false, false, false,
                              "no valid looper partition"},
                    ProbeCase{"NoPermission", EACCES, EACCES, true, false, true,
                              "Permission denied"},
                    ProbeCase{"NotPermitted", EPERM, EPERM, true, false, true, "not permitted"},
                    ProbeCase{"Missing", ENOENT, OPENS, true, false, false, "No such file"},
                    ProbeCase{"Busy", EBUSY, OPENS, true, false, false, "busy"}),
    [](const testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

} // namespace
