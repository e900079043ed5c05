// cuebench-card list with CUEBENCH_CARD_IMAGES: valid images listed in order, the rest skipped.
#include "CardImage.h"
#include "RunTool.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::HasSubstr;

constexpr std::uint64_t SMALL_CARD = 256ull << 20;

class ListCommand : public testing::Test {
  protected:
    void SetUp() override { ::unsetenv("CUEBENCH_CARD_IMAGES"); }
};

TEST_F(ListCommand, ListsTheValidImagesInOrderAndSkipsTheOthers) {
    CardImage a(SMALL_CARD, 2), b(SMALL_CARD, 2);
    const auto dir = std::filesystem::path(a.path()).parent_path();
    const std::string missing = (dir / "missing.img").string();
    const std::string notACard = (dir / "notes.txt").string();
    std::ofstream(notACard) << "not a card\n";
    const std::string hashA = a.sha256();

    const ProcessResult r = runCardTool({"list"}, {"CUEBENCH_CARD_IMAGES=" + a.path() + ":" +
                                                   missing + ":" + notACard + ":" + b.path()});

    EXPECT_EQ(r.exitStatus, 0) << r.errors;
    EXPECT_EQ(r.output, "LooperDisk(PhysicalDisk('" + a.path() + "'))\nLooperDisk(PhysicalDisk('" +
                            b.path() + "'))\n");
    EXPECT_THAT(r.errors, HasSubstr("skipping " + missing + ": Could not open"));
    EXPECT_THAT(r.errors, HasSubstr("skipping " + notACard + ": "));
    EXPECT_EQ(a.sha256(), hashA) << "listing writes nothing";
}

TEST_F(ListCommand, SaysSoWhenNoImageIsALooperCard) {
    const ProcessResult r = runCardTool({"list"}, {"CUEBENCH_CARD_IMAGES=/nonexistent/card.img"});
    EXPECT_EQ(r.exitStatus, 0) << r.errors;
    EXPECT_EQ(r.output, "No Loopers Found\n");
    EXPECT_THAT(r.errors, HasSubstr("skipping /nonexistent/card.img"));
}

} // namespace
