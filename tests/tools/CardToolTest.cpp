// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card create and info, run as a user runs them.
#include "DiskIO/format/DiskSectorLayout.h"
#include "tests/DiskIO/CardImage.h"
#include "tests/tools/RunTool.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using CardTool = ToolTest;

// Runs cuebench-card as its own process and judges it by exit status, printed text and the image
// left on disk. Good images come from the tool's own create command; bad ones are CardImage files
// whose sector 0 is rewritten first, or files that are empty or absent. Refused runs go through
// expectRefused, which takes the arguments, the expected status and a piece of the message. Status
// 2 stands for a command line that cannot be used, status 1 for a well-formed command that the
// card or file does not allow.
TEST_F(CardTool, CreateMakesASparseFormattedImage) {
    const std::string image = file("card.img");
    ProcessResult created =
        runCardTool({"create", image, "--size", "4294967296", "--presets", "15"});
    ASSERT_EQ(created.exitStatus, 0) << created.errors;
    EXPECT_EQ(created.output,
              image + ": presets 1 to 15 of 251 MB, and the blank canvas (16 slots)\n");
    EXPECT_EQ(fs::file_size(image), 4294967296ull);
    struct stat st {};
    ::stat(image.c_str(), &st);
    // st_blocks counts units of 512 bytes on Linux, so this is the space really taken: under 1 MiB
    // for a file whose length is 4 GiB.
    EXPECT_LT(st.st_blocks * 512, 1 << 20) << "the image is not sparse";

    ProcessResult info = runCardTool({"info", image});
    ASSERT_EQ(info.exitStatus, 0) << info.errors;
    // Slots follow each other without a gap, 2048 sectors to the MB: slot 1 starts at 2048 + 251 *
    // 2048 = 516096 and slot 2 another 514048 sectors on, at 1030144. The newline in each string
    // pins the end of the line, so a longer number cannot match.
    for (const char* line :
         {"  header: QRV1\n", "  DiskFormatVersion: 6\n", "Slot table: 16 slots\n",
          "  slot 0: 251 MB from sector 2048\n", "  slot 1: 251 MB from sector 516096\n",
          "  slot 2: 251 MB from sector 1030144\n",
          "  Flags: 0x009808A0 (SyncEnabled=1, SlotValid=1, VarExpMap=1, "
          "RateInterval=12, MidiPrimaryBeat=1)\n"})
        EXPECT_NE(info.output.find(line), std::string::npos) << line;

    ProcessResult json = runCardTool({"info", image, "--json"});
    ASSERT_EQ(json.exitStatus, 0) << json.errors;
    const auto doc = nlohmann::json::parse(json.output);
    EXPECT_EQ(doc["superblock"]["header"], "QRV1");
    EXPECT_EQ(doc["superblock"]["DiskFormatVersion"], 6);
    ASSERT_EQ(doc["slots"].size(), 16u);
    // The last slot by the same sum: 2048 + 15 * 514048 = 7712768, inside the 8388608 sectors of
    // the image.
    EXPECT_EQ(doc["slots"][15]["FirstSector"], 2048 + 15 * 251 * 2048);
    EXPECT_EQ(doc["slots"][3]["header"]["Multiplier"], 3);
    EXPECT_EQ(doc["slots"][3]["header"]["Flags"]["RateInterval"], 12);
    // The trailing space belongs to the value: the name is 16 characters and the JSON gives it
    // untrimmed.
    EXPECT_EQ(doc["superblock"]["LooperName"], "Quorvale Looper ");
}

TEST_F(CardTool, BadCardsGiveOneLineAndStatusOne) {
    // A zeroed sector lacks the right header and version too, yet the checksum is what gets
    // reported, so it is judged before either of them. The expected value in the message is zero
    // because the place where the block keeps its checksum was zeroed as well.
    CardImage zeroed(1ull << 30, 2);
    zeroed.writeSectors(0, Bytes(512, 0));
    CardImage version5(1ull << 30, 2);
    // Encoded again after the change, so the block gets past the checksum and the refusal is about
    // the version itself. The foreign card below is built the same way.
    NamedItems sb = DiskSectorLayout::makeValidSuperBlock(1);
    sb["DiskFormatVersion"] = 5;
    version5.writeSectors(0, DiskSectorLayout::convertSuperBlockToData(sb));
    CardImage foreign(1ull << 30, 2);
    sb = DiskSectorLayout::makeValidSuperBlock(1);
    sb["header"] = "XXXX";
    foreign.writeSectors(0, DiskSectorLayout::convertSuperBlockToData(sb));
    const std::string empty = file("empty.img");
    // Opening and closing the stream leaves a file of length 0: it can be opened, unlike the
    // missing one, but ends before sector 0.
    std::ofstream{empty}.close();

    struct Case {
        std::string path;
        std::string message;
    };
    for (const Case& c :
         {Case{file("missing.img"), "No such file or directory"},
          Case{zeroed.path(), "had incorrect checksum. Got 01FCF906, expected 00000000"},
          Case{version5.path(), "has disk format version 5; only version 6 is understood"},
          Case{foreign.path(), "is not a looper card"},
          Case{empty, "before the sectors asked for"}}) {
        SCOPED_TRACE(c.path);
        expectRefused({{"info", c.path}, 1, c.message});
    }
}

TEST_F(CardTool, UsageErrorsAndExistingFiles) {
    const std::string mine = file("mine.img");
    { std::ofstream(mine) << "my own file"; }
    struct Case {
        const char* name;
        Refusal refusal;
    };
    // The cases with status 2 fail on the arguments alone. The last two are well-formed and end
    // with 1: one names a file that already exists, the other asks for five slots, the blank
    // canvas included, of at least 9 MB each in 1000000 bytes.
    for (const Case& c : {
             Case{"no command", {{}, 2, "no command given (commands: create, "}},
             Case{"no card", {{"info"}, 2, "info: CARD is required"}},
             Case{"unknown command", {{"frobnicate"}, 2, "unknown command 'frobnicate'"}},
             Case{"size not a number",
                  {{"create", file("a.img"), "--size", "x", "--presets", "1"}, 2, "--size"}},
             Case{"too many presets",
                  {{"create", file("b.img"), "--size", "4294967296", "--presets", "64"},
                   2,
                   "--presets"}},
             Case{"an existing file",
                  {{"create", mine, "--size", "4294967296", "--presets", "4"}, 1, mine}},
             Case{"too small",
                  {{"create", file("small.img"), "--size", "1000000", "--presets", "4"},
                   1,
                   "each needs at least 9 MB"}},
         }) {
        SCOPED_TRACE(c.name);
        expectRefused(c.refusal);
    }
}

} // namespace

namespace {

// Goes through title's limits on one card of two presets, then repeats the range errors on a card
// of one preset. Each successful title prints the name the preset ends up with, which need not be
// the argument: an empty one gives the default name.
TEST_F(CardTool, TitleNamesAPresetAndRefusesTooLongTitles) {
    const std::string image = file("card.img");
    ASSERT_EQ(runCardTool({"create", image, "--size", "1073741824", "--presets", "2"}).exitStatus,
              0);
    ProcessResult named = runCardTool({"title", image, "2", "Verse Groove"});
    ASSERT_EQ(named.exitStatus, 0) << named.errors;
    EXPECT_EQ(named.output, "preset 2: Verse Groove\n");
    ProcessResult presets = runCardTool({"presets", image});
    // Number and title are matched together, so the name has to stand in the row of preset 2 and
    // not just somewhere in the listing.
    EXPECT_NE(presets.output.find("2      Verse Groove "), std::string::npos) << presets.output;

    // 9 + 1 + 7 = 17 characters, one more than a title holds.
    expectRefused({{"title", image, "2", "Seventeen Letters"}, 1, "Seventeen Letters"});
    EXPECT_EQ(runCardTool({"title", image, "1", ""}).output, "preset 1: Preset 1\n");
    expectRefused({{"title", image, "3", "x"}, 1, "There is no preset 3"});
    expectRefused({{"title", image, "0", "x"}, 1, "Preset 0 is the blank canvas"});
    // The bare -- ends the options; without it a title beginning with - would be taken for one.
    EXPECT_EQ(runCardTool({"title", image, "1", "--", "-Intro-"}).output, "preset 1: -Intro-\n");

    // The range said in words that fit a card of one preset.
    const std::string one = file("one.img");
    ASSERT_EQ(runCardTool({"create", one, "--size", "256M", "--presets", "1"}).exitStatus, 0);
    expectRefused({{"title", one, "2", "x"}, 1, "no preset 2 on this card: the only preset is 1"});
    expectRefused({{"export", one, "0", "1", file("out.wav")},
                   1,
                   "Preset 0 is the blank canvas, which this command does not take: the only "
                   "preset is 1 (set CARD 0 changes the blank canvas)"});
}

} // namespace
