// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card on cards that must not change: read-only cards, and refused inputs.
#include "DiskIO/format/DiskSectorLayout.h"
#include "tests/DiskIO/CardImage.h"
#include "tests/DiskIO/LoopDevice.h"
#include "tests/backup/RecordedCard.h"
#include "tests/tools/RunTool.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A program's full path from the search path ("" when it is not there).
std::string onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        start = end + 1;
    }
    return {};
}

class CardSafety : public ToolTest {
  protected:
    void TearDown() override {
        if (immutable)
            runProgram(onPath("chattr"), {"-i", immutable->c_str()});
        ToolTest::TearDown();
    }
    // Makes the file impossible to open for writing, even for root (who ignores modes).
    bool makeReadOnly(const std::string& path) {
        if (::geteuid() != 0) {
            fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
            return true;
        }
        if (onPath("chattr").empty() || runProgram(onPath("chattr"), {"+i", path}).exitStatus != 0)
            return false;
        immutable = path;
        return true;
    }
    std::optional<std::string> immutable;
};

// info, export, export-all and list only read: they open the card read-only and load the model
// without its writes (empty titles written back, the saved blank canvas written again), so a
// write-protected card works and no card ever changes under them.
TEST_F(CardSafety, ReadingCommandsWorkOnAReadOnlyCardAndWriteNothing) {
    RecordedCard card;
    // A saved blank canvas with a rate interval other than 12: loading would write the
    // superblock and slot 0; preset 2's title is empty, so loading would write slot 2 too.
    NamedItems sb = card.openLooper()->getSuperBlock();
    sb["BootOptions"] = (1 << 11) | (1 << 22) | (5 << 18);
    card.writeSectors(0, DiskSectorLayout::convertSuperBlockToData(sb));
    const std::string before = card.contentHash();
    if (!makeReadOnly(card.path()))
        GTEST_SKIP() << "the image cannot be made read-only here";

    const std::vector<std::vector<std::string>> commands{
        {"info", card.path()},
        {"export", card.path(), "1", "1", file("out.wav")},
        {"export-all", card.path(), file("all")},
        {"list"}};
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0]);
        const ProcessResult r = runCardTool(args, {"CUEBENCH_CARD_IMAGES=" + card.path()});
        EXPECT_EQ(r.exitStatus, 0) << r.errors;
        EXPECT_EQ(r.errors.find("cuebench-card:"), std::string::npos) << r.errors;
    }
    EXPECT_GT(fs::file_size(file("out.wav")), 44u) << "preset 1 loop 1 holds audio";
    EXPECT_EQ(card.contentHash(), before);
}

// A loading volume that is not a finite number in (0, 1] is a usage error, and nothing is
// converted or written ("nan" passed every comparison and became a loop of full-scale DC).
TEST_F(CardSafety, ImportRefusesVolumesThatAreNotFiniteNumbers) {
    CardImage card(128ull << 20, 2);
    ASSERT_EQ(runProgram(onPath("sox"), {"-n", "-r", "44100", "-c", "2", file("tone.wav"), "synth",
                                         "0.1", "sine", "440"})
                  .exitStatus,
              0);
    for (const char* volume : {"nan", "NaN", "inf", "-inf", "0", "1.5", "loud"}) {
        SCOPED_TRACE(volume);
        expectRefused({{"import", card.path(), "1", "1", file("tone.wav"), "--volume", volume},
                       2,
                       "the volume must be a number above 0 and at most 1"});
    }
    EXPECT_EQ(runCardTool({"import", card.path(), "1", "1", file("tone.wav"), "--volume", "0.5"})
                  .exitStatus,
              0);
}

// create refuses a size that leaves no room for the presets, before making any file, and an
// image it makes is exactly the size given.
TEST_F(CardSafety, CreateNeedsRoomForThePresetsAndKeepsToTheSize) {
    struct Case {
        const char* size;
        const char* presets;
    };
    for (const Case& c : {Case{"100000000", "4"}, Case{"67108864", "1"}, Case{"67109376", "1"},
                          Case{"68157440", "1"}, Case{"1000", "1"}}) {
        SCOPED_TRACE(c.size);
        expectRefused({{"create", file("small.img"), "--size", c.size, "--presets", c.presets},
                       1,
                       "each needs at least 9 MB"});
    }
    // Sector numbers on the card are 32-bit: a larger size is named in units, with the limit.
    expectRefused({{"create", file("huge.img"), "--size", "3T", "--presets", "16"},
                   1,
                   "3 TiB is larger than a card can be: at most 2199023255040 bytes"});
    const std::uint64_t odd = (1ull << 30) + 100;
    const ProcessResult made =
        runCardTool({"create", file("odd.img"), "--size", std::to_string(odd), "--presets", "16"});
    ASSERT_EQ(made.exitStatus, 0) << made.errors;
    EXPECT_EQ(fs::file_size(file("odd.img")), odd);
}

// Every output the tool writes is refused when writing it would overwrite the card: the image
// itself, a link to it, the loop device over it, or the image behind the loop device named as
// the card. One line, status 1, the card unchanged and no file left.
TEST_F(CardSafety, NoOutputOverwritesTheCard) {
    RecordedCard card;
    LoopDevice loop(card.path());
    fs::create_symlink(card.path(), file("link.img"));
    // export-all names its files itself: a link of such a name to the card.
    const ProcessResult listed = runCardTool({"export-all", card.path(), file("scratch")});
    ASSERT_EQ(listed.exitStatus, 0) << listed.errors;
    const std::string firstName = fs::directory_iterator(file("scratch"))->path().filename();
    fs::remove_all(file("scratch"));
    fs::create_directories(file("all"));
    fs::create_symlink(card.path(), fs::path(file("all")) / firstName);

    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool needsLoop;
    };
    const std::string device = loop.ok() ? loop.path() : "";
    for (const Case& c : {
             Case{"export onto the image", {"export", card.path(), "1", "1", card.path()}, false},
             Case{"export through a link",
                  {"export", card.path(), "1", "1", file("link.img")},
                  false},
             Case{"export-all onto a link", {"export-all", card.path(), file("all")}, false},
             Case{"backup onto the image", {"backup", card.path(), card.path()}, false},
             Case{"backup through a link", {"backup", card.path(), file("link.img")}, false},
             Case{"backup of the device onto its image", {"backup", device, card.path()}, true},
             Case{"export from the device onto its image",
                  {"export", device, "1", "1", card.path()},
                  true},
             Case{"export from the image onto its device",
                  {"export", card.path(), "1", "1", device},
                  true},
         }) {
        SCOPED_TRACE(c.name);
        if (c.needsLoop && !loop.ok())
            continue;
        expectRefused({c.args, 1, "would overwrite the card"});
        EXPECT_TRUE(fs::is_symlink(file("link.img")));
        EXPECT_TRUE(fs::is_symlink(fs::path(file("all")) / firstName));
    }
    // A file of another name beside the card is written as usual.
    EXPECT_EQ(runCardTool({"export", card.path(), "1", "1", file("take.wav")}).exitStatus, 0);
}

} // namespace
