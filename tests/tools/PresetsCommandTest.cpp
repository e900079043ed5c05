// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card presets: the model loaded from a card image by the command-line tool.
#include "DiskIO/format/LooperFormatConstants.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/tools/RunTool.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Runs the tool's presets command on card images made for each test and checks its exit status,
// its text and the card afterwards. One test prepares a slot header, lets the tool load the card
// and reads the headers back, while the other overwrites the first sector and expects a refusal.
struct ToolRun {
    int status;
    std::string output;
};

// Both output streams of the tool, one after the other.
ToolRun runPresets(const std::string& path) {
    const ProcessResult r = runCardTool({"presets", path});
    return {r.exitStatus, r.output + r.errors};
}

TEST(PresetsCommandTest, PrintsPresetsAndGlobalSettingsAfterLoading) {
    CardImage card(2ull << 30, 4);
    NamedItems h = cardSlotHeader(card, 2);
    h["SlotName"] = "Chorus";
    // 108 ticks, built as 3 measures of 3 beats of 12 ticks; the row expected below shows 3
    // measures of 3/8.
    h["MidiTicksPerLoop"] = 3 * 3 * 12;
    h["MidiBeatsPerMeasure"] = 3;
    h["Flags"].bits().set("MidiPrimaryBeat", 2);
    h["Flags"].bits().set("SplitMode", 1);
    h["Flags"].bits().set("AudioRec", 1);
    h["Loop"][1]["BasePosition"] = 1;
    putSlotHeader(card, 2, h);

    const ToolRun run = runPresets(card.path());
    EXPECT_EQ(run.status, 0) << run.output;
    // The row is matched with its spacing, so a shifted column fails as well as a wrong value.
    EXPECT_NE(run.output.find("0      Blank Canvas      1         4/4   x1          off    empty"
                              "     empty"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("2      Chorus            3         3/8   x2          on     empty"
                              "     recorded"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("3      Preset 3"), std::string::npos);
    EXPECT_NE(run.output.find("RemoteMapping        0 (Reverse)"), std::string::npos);
    // The unnamed slot was written back with its empty name, the named one kept.
    EXPECT_EQ(cardSlotHeader(card, 3)["SlotName"].bytes(), std::string(16, '\0'));
    // A name fills 16 bytes: the 6 of "Chorus" and 10 zeros.
    EXPECT_EQ(cardSlotHeader(card, 2)["SlotName"].bytes(), "Chorus" + std::string(10, '\0'));
}

// Loading writes what the editor's loading writes; standard error says what that changed, and
// nothing when it wrote the blocks as they were. Standard output is the listing alone.
TEST(PresetsCommandTest, SaysWhatLoadingChangedAndNothingWhenItChangedNothing) {
    CardImage card(256ull << 20, 3);
    // A blank canvas saved in the superblock with an interval that preset 0 lacks: loading
    // brings preset 0 and the superblock into line.
    putBootOptions(card, 0x800u /* SlotValid */ | (5u << 18) | (1u << 22));
    const std::string before = card.contentHash();
    const Bytes superBlock = card.readSectors(SECTOR_SUPERBLOCK_OFFSET, 1);
    const ProcessResult first = runCardTool({"presets", card.path()});
    EXPECT_EQ(first.exitStatus, 0) << first.errors;
    EXPECT_EQ(first.errors, "cuebench-card: " + card.path() +
                                ": loading changed the slot header of preset 0 (blank canvas), as "
                                "the editor's loading does\n");
    EXPECT_NE(card.contentHash(), before);
    // Written again as it was, so not told.
    EXPECT_EQ(card.readSectors(SECTOR_SUPERBLOCK_OFFSET, 1), superBlock);
    const std::string loaded = card.contentHash();
    for (const char* json : {"", "--json"}) {
        std::vector<std::string> args{"presets", card.path()};
        if (*json)
            args.push_back(json);
        const ProcessResult again = runCardTool(args);
        EXPECT_EQ(again.exitStatus, 0) << again.errors;
        EXPECT_EQ(again.errors, "") << json;
        EXPECT_EQ(card.contentHash(), loaded) << json;
    }
}

TEST(PresetsCommandTest, RefusesAFileThatIsNoCard) {
    CardImage card(128ull << 20, 0);
    card.writeSectors(0, Bytes(512, 0x41));
    // Taken after the overwrite, so the last check compares with the spoiled image.
    const Bytes before = card.readSectors(0, 256);
    const ToolRun run = runPresets(card.path());
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("is not a looper card"), std::string::npos) << run.output;
    EXPECT_EQ(card.readSectors(0, 256), before);
}

// A damaged block is reported, never listed as settings nor written: `presets` (which loads as
// the editor does) and the commands that change a preset leave the card as it was, say which
// preset is damaged and fail; `check` still calls it damaged.
struct DamagedCase {
    const char* name;
    std::vector<std::string> args; // after the card
    std::string says;
};

void PrintTo(const DamagedCase& c, std::ostream* os) {
    *os << c.name;
}

class DamagedCard : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedCard, IsReportedAndLeftAsItWas) {
    const DamagedCase& c = GetParam();
    CardImage card(256ull << 20, 3);
    nameAllSlots(card);
    // Loop 2's Length of preset 1 changed under its checksum, and preset 2 without a name,
    // which loading would fill in for it: neither damaged block may be written.
    for (int slot : {1, 2}) {
        Bytes block = card.readSectors(slotFirstSector(card, slot), 1);
        if (slot == 2)
            std::fill(block.begin() + 72, block.begin() + 88, 0);
        block[44] ^= 0x7f;
        card.writeSectors(slotFirstSector(card, slot), block);
    }
    // Loading writes the sound blocks (the blank canvas): once done, it writes the same again.
    runCardTool({"presets", card.path()});
    const std::string before = card.contentHash();
    std::vector<std::string> args{c.args.front(), card.path()};
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    const ProcessResult r = runCardTool(args);
    EXPECT_EQ(r.exitStatus, 1) << r.output << r.errors;
    EXPECT_NE(r.errors.find(c.says), std::string::npos) << r.errors;
    EXPECT_EQ(card.contentHash(), before);
    const ProcessResult check = runCardTool({"check", card.path()});
    EXPECT_NE(check.output.find("preset 1: SlotHeader had incorrect checksum"), std::string::npos)
        << check.output;
    EXPECT_NE(check.output.find("preset 2: SlotHeader had incorrect checksum"), std::string::npos)
        << check.output;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DamagedCard,
    testing::Values(
        DamagedCase{
            "Presets", {"presets"}, "preset 1 is damaged (SlotHeader had incorrect checksum"},
        DamagedCase{"PresetsAsJson", {"presets", "--json"}, "preset 2 is damaged"},
        DamagedCase{
            "SetMeasures", {"set", "1", "--measures", "3", "--no-history"}, "preset 1 is damaged"},
        DamagedCase{"Title", {"title", "2", "Verse", "--no-history"}, "preset 2 is damaged"}),
    [](const testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

TEST(PresetsCommandTest, ADamagedSlotTableListsNoPresetAndWritesNothing) {
    CardImage card(256ull << 20, 3);
    Bytes table = card.readSectors(SECTOR_SLOT_INFO_OFFSET, 1);
    table[100] ^= 0x5a;
    card.writeSectors(SECTOR_SLOT_INFO_OFFSET, table);
    const std::string before = card.contentHash();
    const ToolRun run = runPresets(card.path());
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("The card's slot table is damaged (SlotsInfoBlock had incorrect "
                              "checksum"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(card.contentHash(), before);
}

} // namespace
