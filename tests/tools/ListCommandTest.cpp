// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card list with CUEBENCH_CARD_IMAGES: valid images listed in order, the rest skipped.
#include "tests/DiskIO/CardImage.h"
#include "tests/DiskIO/LoopDevice.h"
#include "tests/DiskIO/Unprivileged.h"
#include "tests/tools/RunTool.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::HasSubstr;

// 256 << 20 is 268,435,456 bytes, the size given to each card image here.
constexpr std::uint64_t SMALL_CARD = 256ull << 20;

class ListCommand : public testing::Test {
  protected:
    // A value inherited from the shell that runs the tests is dropped, so the tool sees only the
    // images a test names.
    void SetUp() override { ::unsetenv("CUEBENCH_CARD_IMAGES"); }
};

TEST_F(ListCommand, ListsTheValidImagesInOrderAndSkipsTheOthers) {
    CardImage a(SMALL_CARD, 2), b(SMALL_CARD, 2);
    const auto dir = std::filesystem::path(a.path()).parent_path();
    const std::string missing = (dir / "missing.img").string();
    const std::string notACard = (dir / "notes.txt").string();
    std::ofstream(notACard) << "not a card\n";
    // Taken before the tool runs, so the comparison at the end covers whatever the listing does to
    // the image.
    const std::string hashA = a.contentHash();

    // The paths are joined with colons, and the two bad ones stand between the good ones: b is
    // listed only if the tool goes on after a skip.
    const ProcessResult r = runCardTool({"list"}, {"CUEBENCH_CARD_IMAGES=" + a.path() + ":" +
                                                   missing + ":" + notACard + ":" + b.path()});

    EXPECT_EQ(r.exitStatus, 0) << r.errors;
    // Compared whole, so a skipped path on standard output or b ahead of a fails; the skips belong
    // on standard error.
    EXPECT_EQ(r.output, a.path() + "\n" + b.path() + "\n");
    EXPECT_THAT(r.errors, HasSubstr("skipping " + missing + ": Could not open"));
    EXPECT_THAT(r.errors, HasSubstr("skipping " + notACard + ": "));
    EXPECT_EQ(a.contentHash(), hashA) << "listing writes nothing";
}

// A script reading standard output line by line is never handed the message as a path: when
// nothing is found, output holds nothing (an empty array for --json) and the status says so.
TEST_F(ListCommand, NothingFoundLeavesStandardOutputToPathsAndFails) {
    for (const auto& [arguments, output] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"list"}, ""}, {{"list", "--json"}, "[]\n"}}) {
        const ProcessResult r =
            runCardTool(arguments, {"CUEBENCH_CARD_IMAGES=/nonexistent/card.img"});
        EXPECT_EQ(r.exitStatus, 1) << r.errors;
        EXPECT_EQ(r.output, output);
        EXPECT_THAT(r.errors, HasSubstr("skipping /nonexistent/card.img"));
        EXPECT_THAT(r.errors, HasSubstr("cuebench-card: No Loopers Found\n"));
    }
}

// A user without privileges (through setpriv) meets the card: the pedal's disk or an image
// this user may not open is named with what to do, exit status 1; one that may be read only
// is listed and left as it was.
class ListCommandAsUser : public ListCommand {
  protected:
    void SetUp() override {
        ListCommand::SetUp();
        if (!runningAsRoot())
            GTEST_SKIP() << "needs root to let another user meet the card";
        // The tool is copied where that user may run it (the build tree may be closed to it).
        tool = copyCardTool(std::filesystem::path(card.path()).parent_path());
    }
    ProcessResult listAsUser(const std::string& cardPath) {
        const std::string id = std::to_string(UNPRIVILEGED_ID);
        return runProgram(
            "/usr/bin/setpriv",
            {"--reuid=" + id, "--regid=" + id, "--clear-groups", tool.string(), "list"},
            ProcessOptions{true, {"CUEBENCH_CARD_IMAGES=" + cardPath}});
    }
    CardImage card{SMALL_CARD, 2};
    std::filesystem::path tool;
};

TEST_F(ListCommandAsUser, AnImageThatUserMayNotOpenIsNamed) {
    // The mode becomes 0600, replacing the old one: the owner keeps access, and the other user can
    // neither read nor write.
    std::filesystem::permissions(card.path(), std::filesystem::perms::owner_read |
                                                  std::filesystem::perms::owner_write);
    const ProcessResult r = listAsUser(card.path());
    // Unlike an image that is skipped, one refused for lack of permission makes the command fail.
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.output, "");
    EXPECT_THAT(r.errors, HasSubstr("No Access to the Looper: The Quorvale Looper at " +
                                    card.path() + " was found, but your user may not open it."));
    EXPECT_THAT(r.errors, HasSubstr("Give your user permission to read and write it"));
}

TEST_F(ListCommandAsUser, ALoopDeviceThatUserMayNotOpenIsNamedWithTheUdevRule) {
    // A local, so it is destroyed before the fixture's card, whose file it was given.
    LoopDevice loop(card.path());
    if (!loop.ok())
        GTEST_SKIP() << "no loop device could be attached";
    const ProcessResult r = listAsUser(loop.path()); // root:disk, mode 0660
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_THAT(r.errors,
                HasSubstr("No Access to the Looper: The Quorvale Looper at " + loop.path()));
    EXPECT_THAT(r.errors, HasSubstr("70-cuebench.rules"));
    EXPECT_THAT(r.errors, HasSubstr("unplug the pedal, plug it in again"));
}

TEST_F(ListCommandAsUser, AnImageThatUserMayOnlyReadIsListedUnchanged) {
    const std::string before = card.contentHash();
    const ProcessResult r = listAsUser(card.path()); // root's, mode 0644
    EXPECT_EQ(r.exitStatus, 0) << r.errors;
    // Read permission alone is enough to be listed, with no write access needed.
    EXPECT_EQ(r.output, card.path() + "\n");
    EXPECT_EQ(card.contentHash(), before);
}

} // namespace
