// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card presets: the model loaded from a card image by the command-line tool.
#include "tests/model/ModelTestSupport.h"
#include "tests/tools/RunTool.h"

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

} // namespace
