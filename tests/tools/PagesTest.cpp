// SPDX-License-Identifier: GPL-3.0-or-later
// The manual page and the bash and zsh completions made from cuebench-card at build time: every
// command the program has is in each of them, the page renders without a warning, and the
// completions complete.
#include "tests/tools/RunTool.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using testing::HasSubstr;

// A file that cannot be opened reads as an empty string, so a missing page shows up as failed
// searches in the tests, not as an error here.
std::string page(const std::string& name) {
    std::ifstream in(std::filesystem::path(CARD_TOOL_PAGES) / name);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The commands as the program's own --help lists them.
std::vector<std::string> commands() {
    const ProcessResult help = runCardTool({"--help"});
    std::istringstream lines(help.output);
    std::vector<std::string> names;
    // Becomes true at the heading, so indented lines before it are not taken for commands. After
    // it, a line indented by exactly two spaces starts a command and its name runs to the next
    // space; deeper lines are skipped, and the first line without that indent, an empty one
    // included, ends the list.
    bool listed = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "Subcommands:")
            listed = true;
        else if (listed && line.rfind("  ", 0) == 0 && line[2] != ' ')
            names.push_back(line.substr(2, line.find(' ', 2) - 2));
        else if (listed && line.rfind("  ", 0) == 0)
            continue; // a description's next line
        else if (listed)
            break;
    }
    return names;
}

// What the bash completion offers for these words, completing the word at `current`.
std::string bash(const std::string& words, int current) {
    // The words are pasted unquoted into a bash array, so '' in them stands for an empty word
    // being completed. COMP_CWORD counts from 0, the program's name: in "cuebench-card ex" the
    // word "ex" is 1. Offers come back one to a line, and an empty COMPREPLY still prints one
    // newline, because printf runs its format once without arguments.
    const std::string script = "source '" + std::string(CARD_TOOL_PAGES) +
                               "/cuebench-card.bash'; COMP_WORDS=(" + words +
                               "); COMP_CWORD=" + std::to_string(current) +
                               "; _cuebench_card; printf '%s\\n' \"${COMPREPLY[@]}\"";
    return runProgram("bash", {"-c", script}).output;
}

TEST(Pages, EveryCommandIsInTheManualPageAndBothCompletions) {
    const std::vector<std::string> names = commands();
    // Without a lower bound, a help text that commands() fails to parse would give no names and
    // the loop below would pass having checked nothing.
    ASSERT_GE(names.size(), 12u);
    const std::string manual = page("cuebench-card.1"), bashPage = page("cuebench-card.bash"),
                      zshPage = page("_cuebench-card");
    for (const std::string& name : names) {
        // Its section, with its examples (troff writes hyphens escaped).
        std::string roffName;
        for (char c : name)
            roffName += c == '-' ? std::string("\\-") : std::string(1, c);
        // The space after the name ends it, so "export" cannot match the heading of "export-all".
        const std::size_t section = manual.find("\n.SS \"" + roffName + " ");
        ASSERT_NE(section, std::string::npos) << name;
        // ".S" stops at the next .SS or .SH. For the last section find gives npos, and substr then
        // cuts the oversized length at the end of the page.
        const std::size_t next = manual.find("\n.S", section + 1);
        EXPECT_THAT(manual.substr(section, next - section), HasSubstr("Examples:"))
            << name << " has no example in the manual page";
        EXPECT_THAT(bashPage, HasSubstr("\n    " + name + ") options=")) << name;
        EXPECT_THAT(zshPage, HasSubstr("\n        '" + name + ":")) << name;
        EXPECT_THAT(zshPage, HasSubstr("\n    " + name + ")\n        _arguments")) << name;
    }
}

// Every setting set takes, with every value, in the manual page and both completions; the keys
// of presets --json in the manual page.
TEST(Pages, SetListsEverySettingAndValue) {
    const std::string manual = page("cuebench-card.1"), bashPage = page("cuebench-card.bash"),
                      zshPage = page("_cuebench-card");
    const auto roff = [](const std::string& text) {
        std::string out;
        for (char c : text)
            out += c == '-' ? std::string("\\-") : std::string(1, c);
        return out;
    };
    const ProcessResult list = runCardTool({"set", "--list"});
    ASSERT_EQ(list.exitStatus, 0) << list.errors;
    std::istringstream lines(list.output);
    int options = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  --", 0) != 0)
            continue;
        ++options;
        // With "  --stop-mode  Full", the option is the 11 characters from index 2, and the search
        // for its values starts at 13 and finds "Full" at 15. A line needs some text after its
        // option: without it the search gives npos and substr throws.
        const std::string option = line.substr(2, line.find(' ', 2) - 2);
        const std::string values = line.substr(line.find_first_not_of(' ', 2 + option.size()));
        SCOPED_TRACE(option);
        EXPECT_THAT(manual, HasSubstr("\\fB" + roff(option) + "\\fR"));
        EXPECT_THAT(manual, HasSubstr(roff(values)));
        // The space on each side makes this a whole word, so a longer option with the same start
        // does not count.
        EXPECT_THAT(bashPage, HasSubstr(" " + option + " "));
        EXPECT_THAT(zshPage, HasSubstr("'" + option + "["));
    }
    // An exact count, so a setting added or removed has to be entered here, and a listing whose
    // lines no longer match the loop's prefix fails too.
    EXPECT_EQ(options, 1 + 16 + 12) << "the title, 16 preset settings and 12 of the pedal";
    EXPECT_THAT(bashPage,
                HasSubstr("set:--interval) values=\"min-2nd MAJ-2nd min-3rd MAJ-3rd 4th"));
    EXPECT_THAT(zshPage, HasSubstr(":AGING:(off exp 0 1 2 3 4 5 6 7 8 9)' \\"));
    for (const char* key : {"stop_mode", "var_exp_map", "fade_length", "midi_channel", "sync_od"})
        EXPECT_THAT(manual, HasSubstr(roff(key))) << key;
}

TEST(Pages, TheManualPageRendersWithoutWarnings) {
    // -ww turns on every warning and -z drops the rendered text. Warnings alone need not change
    // groff's exit status, which is why its error output must be empty as well.
    const ProcessResult r = runProgram(
        "groff", {"-man", "-Tutf8", "-ww", "-z", std::string(CARD_TOOL_PAGES) + "/cuebench-card.1"},
        ProcessOptions{true, {}});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.errors, "");
}

TEST(Pages, BashCompletesCommandsAndOptions) {
    EXPECT_EQ(bash("cuebench-card ex", 1), "export\nexport-all\n");
    EXPECT_EQ(bash("cuebench-card --", 1), "--help\n--version\n");
    EXPECT_EQ(bash("cuebench-card create card.img --pre", 3), "--presets\n");
    // The comparison is exact, order included. Options of the pedal, such as --midi-channel, are
    // offered even though the words name preset 1.
    EXPECT_EQ(bash("cuebench-card set card.img 1 --m", 4),
              "--multiplier\n--measures\n--midi-channel\n--midi-start-rec\n--midi-start-play\n"
              "--midi-stop\n--mono-mix\n");
    // A setting's values, a space in them written as set takes it too.
    EXPECT_EQ(bash("cuebench-card set card.img 1 --stop-mode ''", 5), "Full\nTrail\nFade\n");
    EXPECT_EQ(bash("cuebench-card set card.img 1 --interval MAJ", 5),
              "MAJ-2nd\nMAJ-3rd\nMAJ-6th\nMAJ-7th\n");
    EXPECT_EQ(bash("cuebench-card set card.img pedal --remote Erase", 5),
              "Erase\nErase+Rec\nErase-Unarmed-Loop\n");
    // A lone newline is what bash() returns when nothing is offered.
    EXPECT_EQ(bash("cuebench-card set card.img 1 --fade-length ''", 5), "\n")
        << "a length is the user's to type";
    EXPECT_EQ(bash("cuebench-card create card.img --size ''", 4), "\n")
        << "a size is not a file name";
}

TEST(Pages, ZshReadsItsCompletion) {
    if (!std::filesystem::exists("/usr/bin/zsh"))
        GTEST_SKIP() << "zsh is not installed (scripts/setup --tests)";
    // -n makes zsh parse the file without running it, so this covers syntax only, not what the
    // completion offers.
    const ProcessResult r =
        runProgram("/usr/bin/zsh", {"-n", std::string(CARD_TOOL_PAGES) + "/_cuebench-card"},
                   ProcessOptions{true, {}});
    EXPECT_EQ(r.exitStatus, 0) << r.errors;
}

} // namespace
