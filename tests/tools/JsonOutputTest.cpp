// SPDX-License-Identifier: GPL-3.0-or-later
// --json of the commands that only read: JSON a script can take as it is, keys in one style,
// the same verdict and status as the text.
#include "tests/tools/HistoryToolTest.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>

namespace {

using nlohmann::json;

// Every key of the document, at any depth, with where it is ("presets/1/title").
void keysOf(const json& doc, const std::string& at, std::vector<std::string>& keys) {
    if (doc.is_object()) {
        for (const auto& [key, value] : doc.items()) {
            keys.push_back(at + "/" + key);
            keysOf(value, at + "/" + key, keys);
        }
    } else if (doc.is_array()) {
        for (std::size_t i = 0; i < doc.size(); ++i)
            keysOf(doc[i], at + "/" + std::to_string(i), keys);
    }
}

// The section of the manual page made at build time on a command.
std::string manualSection(const std::string& command) {
    std::ifstream in(std::filesystem::path(CARD_TOOL_PAGES) / "cuebench-card.1");
    const std::string manual(std::istreambuf_iterator<char>(in), {});
    const std::size_t section = manual.find("\n.SS \"" + command + " ");
    if (section == std::string::npos)
        return "";
    return manual.substr(section, manual.find("\n.S", section + 1) - section);
}

using ReadingCommands = HistoryToolTest;

// Every key the program names is snake case and named in the command's section of the manual
// page; only info's view of the blocks keeps the card's own field names (ThisAddress,
// SizeInMB), and presets' global object those names in snake case, as the page says.
TEST_F(ReadingCommands, EveryReadingCommandPrintsJsonWithSnakeCaseKeys) {
    ok({"title", card.path(), "2", "Verse"});
    const std::string backup = file("card.tar.zst");
    ok({"backup", card.path(), backup});
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"info", {"info", card.path(), "--json"}},
        {"presets", {"presets", card.path(), "--json"}},
        {"check", {"check", card.path(), "--json"}},
        {"history", {"history", card.path(), "--json"}},
        {"backup --verify", {"backup", "--verify", card.path(), backup, "--json"}},
        {"list", {"list", "--json"}},
    };
    const std::regex snake("[a-z][a-z0-9]*(_[a-z0-9]+)*");
    const std::string presetsPage = manualSection("presets");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult r = runCardTool(
            c.args, {"XDG_DATA_HOME=" + data.string(), "CUEBENCH_CARD_IMAGES=" + card.path()});
        ASSERT_EQ(r.exitStatus, 0) << r.errors;
        EXPECT_EQ(r.errors, "");
        const json doc = json::parse(r.output);
        const std::string manual = manualSection(c.args[0]);
        ASSERT_NE(manual, "");
        std::vector<std::string> keys;
        keysOf(doc, "", keys);
        EXPECT_FALSE(keys.empty() && !doc.is_array());
        for (const std::string& key : keys) {
            // info's blocks: /superblock/..., /slots/N/..., /slots/N/header/...
            const bool cardField = c.args[0] == "info" && key.rfind("/settings", 0) != 0 &&
                                   std::count(key.begin(), key.end(), '/') > 1 &&
                                   key.substr(key.rfind('/') + 1) != "header";
            if (cardField)
                continue;
            const std::string name = key.substr(key.rfind('/') + 1);
            EXPECT_TRUE(std::regex_match(name, snake)) << key;
            // info's settings are those of presets --json, and are described there.
            const std::string& page =
                c.args[0] == "info" && key.rfind("/settings/", 0) == 0 ? presetsPage : manual;
            if (key.rfind("/global/", 0) != 0) {
                EXPECT_NE(page.find(name), std::string::npos) << key << " is not in the page";
            }
        }
        if (c.args[0] == "info") {
            EXPECT_TRUE(doc["superblock"].contains("VersionNum"));
            EXPECT_TRUE(doc["slots"][0].contains("SizeInMB"));
            EXPECT_TRUE(doc["slots"][1]["header"].contains("ThisAddress"));
        }
    }
}

// history --json holds the steps' data: numbers, flags and the time in UTC, newest first.
TEST_F(ReadingCommands, HistoryHoldsEachStepsData) {
    ok({"title", card.path(), "2", "Verse"});
    ok({"set", card.path(), "pedal", "--midi-channel", "3"});
    ok({"undo", card.path(), "--yes"});
    const ProcessResult r = run({"history", card.path(), "--json"});
    ASSERT_EQ(r.exitStatus, 0) << r.errors;
    const json doc = json::parse(r.output);
    ASSERT_EQ(doc["steps"].size(), 2u) << r.output;
    const json& pedal = doc["steps"][0];
    const json& title = doc["steps"][1];
    EXPECT_EQ(pedal["step"], 2);
    EXPECT_EQ(pedal["preset"], nullptr);
    EXPECT_EQ(pedal["scope"], "global");
    EXPECT_EQ(pedal["undone"], true);
    EXPECT_EQ(title["step"], 1);
    EXPECT_EQ(title["preset"], 2);
    EXPECT_EQ(title["scope"], "preset");
    EXPECT_EQ(title["what"], "Title: Preset 2 \u2192 Verse");
    EXPECT_EQ(title["undone"], false);
    EXPECT_EQ(title["damaged"], false);
    EXPECT_EQ(title["stopped_part_way"], false);
    EXPECT_GT(title["bytes"].get<std::uint64_t>(), 0u);
    EXPECT_TRUE(std::regex_match(title["time"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        << title["time"];
    EXPECT_GE(doc["bytes_used"].get<std::uint64_t>(),
              title["bytes"].get<std::uint64_t>() + pedal["bytes"].get<std::uint64_t>());
    EXPECT_EQ(doc["limit"], 2ull << 30);
    EXPECT_EQ(doc["folder"].get<std::string>().rfind((data / "cuebench/history/").string(), 0), 0u)
        << doc["folder"];
}

// backup --verify --json: the verdict and every difference, with the status the text gives;
// trouble before the comparison prints no JSON at all.
TEST_F(ReadingCommands, VerifyGivesTheVerdictAndTheDifferences) {
    const std::string backup = file("card.tar.zst");
    ok({"backup", card.path(), backup});
    ok({"title", card.path(), "3", "Bridge"});
    const ProcessResult text = run({"backup", "--verify", card.path(), backup});
    const ProcessResult r = run({"backup", "--verify", card.path(), backup, "--json"});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.exitStatus, text.exitStatus);
    EXPECT_EQ(r.errors, text.errors);
    const json doc = json::parse(r.output);
    EXPECT_EQ(doc["card"], card.path());
    EXPECT_EQ(doc["backup"], backup);
    EXPECT_EQ(doc["equal"], false);
    std::string lines;
    for (const json& difference : doc["differences"])
        lines += difference.get<std::string>() + "\n";
    EXPECT_EQ(lines, text.output);
    EXPECT_NE(lines.find("preset 3"), std::string::npos) << lines;

    const ProcessResult missing =
        run({"backup", "--verify", card.path(), file("missing.tar.zst"), "--json"});
    EXPECT_EQ(missing.exitStatus, 2);
    EXPECT_EQ(missing.output, "");
    EXPECT_EQ(run({"backup", card.path(), file("b.tar.zst"), "--json"}).exitStatus, 2);
}

} // namespace
