// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card set, and presets and list as JSON.
#include "model/Preset.h"
#include "tests/DiskIO/CardImage.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/tools/RunTool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using testing::HasSubstr;

// What the panel's boxes do to a card (the model's setters, in the order a user goes through
// the boxes) and what set does come out byte for byte the same.
TEST(SetCommand, WritesWhatThePanelWrites) {
    // An empty optional means the option is not passed and the matching setter is not called. The
    // expected output still shows all three values, so it also pins what an untouched preset
    // holds: 0 measures of 4/4.
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::optional<int> beats, note, measures;
        std::string said;
    };
    // The options put measures first, while the setters below run beats, note, measures, so the
    // result must not depend on the order on the command line. "1 measure" checks the singular.
    const Case cases[] = {
        {"all three",
         {"--measures", "8", "--beats", "6", "--note", "8"},
         6,
         8,
         8,
         "preset 2: 8 measures of 6/8\n"},
        {"measures alone", {"--measures", "1"}, {}, {}, 1, "preset 2: 1 measure of 4/4\n"},
        {"time signature alone",
         {"--beats", "12", "--note", "16"},
         12,
         16,
         {},
         "preset 2: 0 measures of 12/16\n"},
        {"the edges of the boxes",
         {"--measures", "1000000", "--beats", "1", "--note", "2"},
         1,
         2,
         1000000,
         "preset 2: 1000000 measures of 1/2\n"},
        {"no measures", {"--measures", "0"}, {}, {}, 0, "preset 2: 0 measures of 4/4\n"},
    };
    for (const Case& c : cases) {
        // Two fresh images of the same size and preset count for each case, so the edit is the one
        // thing that can make their hashes differ and no case builds on another.
        CardImage byTool(1ull << 30, 4), byPanel(1ull << 30, 4);
        std::vector<std::string> arguments{"set", byTool.path(), "2"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProcessResult r = runCardTool(arguments);
        EXPECT_EQ(r.exitStatus, 0) << c.name << ": " << r.errors;
        EXPECT_EQ(r.output, c.said) << c.name;
        {
            auto looper = loadLooper(byPanel, std::make_shared<WriteLog>());
            // The same number as the "2" given to the tool: presets count from 0 in both places.
            Preset& preset = *looper->Presets[2];
            if (c.beats)
                preset.setBeatsIn(*c.beats);
            if (c.note)
                preset.setPrimaryBeat(*c.note);
            // This tests whether a value is present, not whether it is nonzero, so the "no
            // measures" case still calls setMeasuresIn(0).
            if (c.measures)
                preset.setMeasuresIn(*c.measures);
            // The disk is closed here and the looper goes out of scope at the brace, both before
            // byPanel is hashed.
            looper->looperData->closeDisk();
        }
        EXPECT_EQ(byTool.contentHash(), byPanel.contentHash()) << c.name;
    }
}

TEST(SetCommand, RefusalsAreOneLineAndChangeNothing) {
    CardImage card(1ull << 30, 3);
    nameAllSlots(card); // so that loading writes nothing
    NamedItems h = cardSlotHeader(card, 1);
    h["Flags"].bits().set("AudioRec", 1);
    // Index 1 is loop 2, the loop that the multiplier's refusal must name.
    h["Loop"][1]["BasePosition"] = 1;
    h["Loop"][1]["Length"] = 256;
    putSlotHeader(card, 1, h);
    // Taken after the header is edited, so the setup itself does not count as a change.
    const std::string before = card.contentHash();
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string said;
    };
    // Three presets are numbered 0 to 2, so 3 is the first number past the end. The multiplier
    // case also passes a beats value; with the hash unchanged at the end, that may not be written
    // on its own either.
    const Case cases[] = {
        {"no such preset", {"set", card.path(), "3", "--beats", "3"}, "There is no preset 3"},
        {"a multiplier that loop 2's audio refuses",
         {"set", card.path(), "1", "--beats", "3", "--multiplier", "x2"},
         "while loop 2 holds audio"},
        {"no card", {"set", card.path() + ".missing", "1", "--beats", "3"}, "Could not open"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = runCardTool(c.arguments);
        EXPECT_EQ(r.exitStatus, 1) << c.name;
        EXPECT_THAT(r.errors, testing::StartsWith("cuebench-card: ")) << c.name;
        EXPECT_THAT(r.errors, HasSubstr(c.said)) << c.name << ": " << r.errors;
        EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << c.name;
    }
    // Checked once after all cases: a failure here does not tell which command wrote to the card.
    EXPECT_EQ(card.contentHash(), before);
}

// presets --json: the table's content, titles as UTF-8 text, the pedal's settings by key and
// the global settings by their names on the card in snake case.
TEST(JsonOutput, PresetsAsJson) {
    CardImage card(1ull << 30, 4);
    // The quotes in the title must be escaped in the JSON; parsing the output below has to give
    // back the same text.
    ASSERT_EQ(runCardTool({"title", card.path(), "1", "Grüße ♪ \"x\""}).exitStatus, 0);
    ASSERT_EQ(
        runCardTool({"set", card.path(), "3", "--measures", "8", "--beats", "6", "--note", "8"})
            .exitStatus,
        0);
    const ProcessResult r = runCardTool({"presets", card.path(), "--json"});
    ASSERT_EQ(r.exitStatus, 0) << r.errors;
    const auto doc = nlohmann::json::parse(r.output);
    // doc is const, and operator[] on a const array does not check its index, so a wrong size must
    // stop the test before entries are read.
    ASSERT_EQ(doc["presets"].size(), 4u);
    EXPECT_EQ(doc["presets"][1]["title"], "Grüße ♪ \"x\"");
    EXPECT_EQ(doc["presets"][2]["title"], "Preset 2");
    const auto& third = doc["presets"][3];
    EXPECT_EQ(third["preset"], 3);
    EXPECT_EQ(third["measures"], 8);
    EXPECT_EQ(third["beats"], 6);
    EXPECT_EQ(third["note"], 8);
    EXPECT_EQ(third["split"], "off");
    // Comparing the whole array checks the number of loops as well as their values.
    EXPECT_EQ(third["loops"], nlohmann::json::parse("[false, false]"));
    EXPECT_EQ(doc["global"]["version_num"], 114);
    EXPECT_TRUE(doc["global"].contains("remote_mapping"));
    EXPECT_EQ(doc["pedal"]["remote"], "Reverse");
}

// list prints the paths the other commands take, as text and as JSON.
TEST(JsonOutput, ListPrintsPaths) {
    CardImage a(1ull << 30, 2), b(1ull << 30, 2);
    // A colon separates the images, and the output is expected in the same order.
    const std::string images = "CUEBENCH_CARD_IMAGES=" + a.path() + ":" + b.path();
    const ProcessResult text = runCardTool({"list"}, {images});
    EXPECT_EQ(text.exitStatus, 0) << text.errors;
    EXPECT_EQ(text.output, a.path() + "\n" + b.path() + "\n");
    const ProcessResult json = runCardTool({"list", "--json"}, {images});
    EXPECT_EQ(json.exitStatus, 0) << json.errors;
    const auto doc = nlohmann::json::parse(json.output);
    ASSERT_EQ(doc.size(), 2u);
    EXPECT_EQ(doc[0]["path"], a.path());
    EXPECT_EQ(doc[1]["path"], b.path());
    EXPECT_EQ(doc[1]["size"], 1ull << 30);
    const ProcessResult none =
        runCardTool({"list", "--json"}, {"CUEBENCH_CARD_IMAGES=/nonexistent.img"});
    // Finding no card is a failure by exit status, yet the output is still an empty array that a
    // script can parse.
    EXPECT_EQ(none.exitStatus, 1);
    EXPECT_EQ(none.output, "[]\n");
}

} // namespace
