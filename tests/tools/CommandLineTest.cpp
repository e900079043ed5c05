// SPDX-License-Identifier: GPL-3.0-or-later
// The command line itself: --version and --help of the three programs, unknown commands, usage
// errors in one line with status 2, sizes with suffixes, and the limits of create.
#include "tests/DiskIO/CardImage.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/tools/RunTool.h"

#include <CuebenchVersion.h>
#include <algorithm>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using testing::HasSubstr;
using testing::StartsWith;
using CommandLine = ToolTest;

// Commands every build has (others may join them).
const char* const COMMANDS[] = {"create",     "info",  "list", "presets", "import",  "export",
                                "export-all", "title", "set",  "backup",  "restore", "check",
                                "history",    "undo",  "redo", "help"};

std::size_t lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// --help and --version print on standard output and end with 0 before anything else runs: the
// editor without a display too (it used to abort in Qt), whatever else is on its command line.
TEST(ProgramOptions, VersionAndHelpOfEveryProgram) {
    struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> arguments;
        std::string output; // the whole output, or a part of it when `part`
        bool part;
    };
    const std::string version = CUEBENCH_VERSION;
    const Case cases[] = {
        {"tool version", cardToolPath(), {"--version"}, "cuebench-card " + version + "\n", false},
        // Answered by the commands' library, not by the program alone: the same words.
        {"tool version after an option",
         cardToolPath(),
         {"-q", "--version"},
         "cuebench-card " + version + "\n",
         false},
        {"tool help", cardToolPath(), {"--help"}, "Exit status: 0 done", true},
        {"command help", cardToolPath(), {"create", "--help"}, "Examples:\n", true},
        {"editor version", CUEBENCH_EDITOR, {"--version"}, "cuebench " + version + "\n", false},
        {"editor help", CUEBENCH_EDITOR, {"--help"}, "Usage: cuebench [QT-OPTION...]\n", true},
        {"editor help among Qt's", CUEBENCH_EDITOR, {"-platform", "xcb", "-h"}, "--version", true},
        {"broker version", SECTORGATE, {"--version"}, "Sectorgate " + version + "\n", false},
        {"broker help", SECTORGATE, {"--help"}, "disk broker", true},
    };
    for (const Case& c : cases) {
        // No display at all: the editor must not reach Qt.
        const ProcessResult r =
            runProgram(c.program, c.arguments,
                       ProcessOptions{true, {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}});
        EXPECT_EQ(r.exitStatus, 0) << c.name << ": " << r.errors;
        EXPECT_EQ(r.errors, "") << c.name;
        if (c.part)
            EXPECT_THAT(r.output, HasSubstr(c.output)) << c.name;
        else
            EXPECT_EQ(r.output, c.output) << c.name;
    }
}

// A lone --version loads neither the commands' library nor Qt, as the dynamic loader reports what
// it loads; any command loads them.
TEST(ProgramOptions, VersionAloneLoadsNoQt) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool loadsCommands;
    };
    for (const Case& c : {Case{"version", {"--version"}, false},
                          Case{"version after an option", {"-q", "--version"}, true},
                          Case{"a command", {"set", "--list"}, true}}) {
        const ProcessResult r =
            runProgram(cardToolPath(), c.arguments, ProcessOptions{true, {"LD_DEBUG=libs"}});
        ASSERT_EQ(r.exitStatus, 0) << c.name << ": " << r.errors;
        const bool commands = r.errors.find("libcuebench-card-commands.so") != std::string::npos;
        const bool qt = r.errors.find("libQt5Core.so") != std::string::npos;
        EXPECT_EQ(commands, c.loadsCommands) << c.name;
        EXPECT_EQ(qt, c.loadsCommands) << c.name;
    }
}

// A program without its commands' library (copied away from it) says so in one line and ends
// with 1, and still knows its version.
TEST(ProgramOptions, AMissingCommandsLibraryIsSaidInOneLine) {
    TempDir dir;
    const fs::path program = dir / "cuebench-card";
    fs::copy_file(cardToolPath(), program);
    const ProcessResult r = runProgram(program.string(), {"info", (dir / "card.img").string()},
                                       ProcessOptions{true, {}});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.output, "");
    EXPECT_THAT(r.errors, StartsWith("cuebench-card: Could not load its commands: " +
                                     (dir / "libcuebench-card-commands.so").string()));
    EXPECT_EQ(lines(r.errors), 1u) << r.errors;
    const ProcessResult version =
        runProgram(program.string(), {"--version"}, ProcessOptions{true, {}});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.output, "cuebench-card " + std::string(CUEBENCH_VERSION) + "\n");
}

// Started from a terminal without a display (over ssh, in a container), the editor says what to
// use instead in one line, before Qt could abort.
TEST(ProgramOptions, TheEditorWithoutADisplaySaysSoInOneLine) {
    const ProcessResult r =
        runProgram(CUEBENCH_EDITOR, {},
                   ProcessOptions{true, {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.errors, "Cuebench needs a graphical display; for a terminal use cuebench-card\n");
}

// Help a person reads on a terminal of 80 columns: every line fits, the exit-status table comes
// once (in the program's help), and "help COMMAND" says what "COMMAND --help" says.
TEST(ProgramOptions, HelpFitsEightyColumnsAndSaysTheStatusesOnce) {
    const std::vector<std::string> narrow = {"COLUMNS=80"};
    const ProcessResult top = runCardTool({"--help"}, narrow);
    EXPECT_THAT(top.output, HasSubstr("Exit status: 0 done"));
    // Every command the program lists, those added later too.
    std::vector<std::string> listed;
    std::istringstream listing(top.output.substr(top.output.find("Subcommands:\n")));
    for (std::string line; std::getline(listing, line) && line != "";)
        if (line.size() > 2 && line[2] != ' ' && line[0] == ' ')
            listed.push_back(line.substr(2, line.find(' ', 2) - 2));
    for (const char* command : COMMANDS)
        EXPECT_NE(std::find(listed.begin(), listed.end(), command), listed.end()) << command;
    std::vector<std::vector<std::string>> helps = {{"--help"}, {"help"}};
    for (const std::string& command : listed) {
        helps.push_back({command, "--help"});
        helps.push_back({"help", command});
    }
    for (const std::vector<std::string>& arguments : helps) {
        const ProcessResult r = runCardTool(arguments, narrow);
        EXPECT_EQ(r.exitStatus, 0) << arguments[0] << ": " << r.errors;
        std::istringstream text(r.output);
        for (std::string line; std::getline(text, line);)
            EXPECT_LE(line.size(), 80u) << arguments[0] << ": " << line;
        if (arguments.size() > 1) {
            EXPECT_THAT(r.output, testing::Not(HasSubstr("Exit status:"))) << arguments[0];
        }
    }
    EXPECT_EQ(runCardTool({"help", "create"}, narrow).output,
              runCardTool({"create", "--help"}, narrow).output);
    EXPECT_EQ(runCardTool({"help", "bogus"}).exitStatus, 2);
}

TEST(ProgramOptions, AnUnknownCommandIsNamedWithTheCommandsThereAre) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"bogus"}, {"bogus", "card.img"}, {"Create"}}) {
        const ProcessResult r = runCardTool(arguments);
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_EQ(r.output, "");
        EXPECT_THAT(r.errors, StartsWith("cuebench-card: unknown command '" + arguments[0] +
                                         "' (commands: "));
        EXPECT_EQ(lines(r.errors), 1u) << r.errors;
        for (const char* command : COMMANDS)
            EXPECT_THAT(r.errors, testing::ContainsRegex(std::string(" ") + command + "[,;]"))
                << command;
    }
    const ProcessResult option = runCardTool({"--bogus"});
    EXPECT_EQ(option.exitStatus, 2);
    EXPECT_EQ(option.errors, "cuebench-card: unknown option '--bogus' (cuebench-card --help shows "
                             "the usage)\n");
    const ProcessResult none = runCardTool({});
    EXPECT_EQ(none.exitStatus, 2);
    EXPECT_THAT(none.errors, StartsWith("cuebench-card: no command given (commands: create, "));
}

// Every usage error is one line, with the program and the command first, and status 2; nothing
// is made or touched.
TEST_F(CommandLine, UsageErrorsAreOneLineWithStatusTwo) {
    CardImage card(1ull << 30, 3);
    const std::string before = card.contentHash();
    const std::string image = file("new.img");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string said;
    };
    const Case cases[] = {
        {"missing argument", {"export", card.path()}, "cuebench-card export: PRESET is required"},
        {"loop 3", {"export", card.path(), "1", "3", file("x.wav")}, "cuebench-card export: LOOP"},
        {"unknown option", {"info", card.path(), "--frob"}, "cuebench-card info: "},
        {"title taken for an option",
         {"title", card.path(), "1", "-Intro-"},
         "a value beginning with - goes after --"},
        {"size without digits",
         {"create", image, "--size", "G", "--presets", "4"},
         "not a size: G"},
        {"size with a fraction",
         {"create", image, "--size", "1.5G", "--presets", "4"},
         "not a size"},
        {"negative size",
         {"create", image, "--size", "-4G", "--presets", "4"},
         "cuebench-card create: "},
        {"unknown suffix", {"create", image, "--size", "4Q", "--presets", "4"}, "not a size: 4Q"},
        {"size above 64 bits",
         {"create", image, "--size", "16777216T", "--presets", "4"},
         "not a size"},
        {"more presets than the table lists",
         {"create", image, "--size", "32G", "--presets", "62"},
         "--presets"},
        {"no preset", {"create", image, "--size", "4G", "--presets", "0"}, "--presets"},
        {"set without a setting", {"set", card.path(), "1"}, "at least one setting"},
        {"note not a power of two", {"set", card.path(), "1", "--note", "6"}, "2, 4, 8 or 16"},
        {"note above the box", {"set", card.path(), "1", "--note", "32"}, "2, 4, 8 or 16"},
        {"beats above the box", {"set", card.path(), "1", "--beats", "13"}, "--beats"},
        {"beats below the box", {"set", card.path(), "1", "--beats", "0"}, "--beats"},
        {"negative measures", {"set", card.path(), "1", "--measures", "-1"}, "--measures"},
        {"too many measures", {"set", card.path(), "1", "--measures", "1000001"}, "--measures"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = runCardTool(c.arguments);
        EXPECT_EQ(r.exitStatus, 2) << c.name << ": " << r.errors;
        EXPECT_THAT(r.errors, HasSubstr(c.said)) << c.name;
        EXPECT_THAT(r.errors, StartsWith("cuebench-card " + c.arguments[0] + ": ")) << c.name;
        EXPECT_EQ(lines(r.errors), 1u) << c.name << ": " << r.errors;
        EXPECT_EQ(r.output, "") << c.name;
        EXPECT_FALSE(fs::exists(image)) << c.name;
    }
    EXPECT_EQ(card.contentHash(), before);
}

// --size in bytes or with a suffix: K, M, G, T and KiB ... TiB in 1024s, KB ... TB in 1000s.
TEST_F(CommandLine, SizesTakeSuffixes) {
    struct Case {
        const char* size;
        std::uint64_t bytes;
    };
    const Case cases[] = {
        {"4294967296", 4294967296ull}, {"4G", 4ull << 30},          {"4g", 4ull << 30},
        {"512M", 512ull << 20},        {"32GiB", 32ull << 30},      {"1T", 1ull << 40},
        {"2GB", 2000000000ull},        {"3000000K", 3072000000ull},
    };
    for (const Case& c : cases) {
        const std::string image = file(std::string(c.size) + ".img");
        const ProcessResult r = runCardTool({"create", image, "--size", c.size, "--presets", "2"});
        EXPECT_EQ(r.exitStatus, 0) << c.size << ": " << r.errors;
        EXPECT_EQ(fs::file_size(image), c.bytes) << c.size;
        fs::remove(image);
    }
}

// Under a locale that is not UTF-8 the program's own arrows are ASCII; under UTF-8 they stay.
TEST_F(CommandLine, HistoryIsAsciiUnderACLocale) {
    const std::string image = file("card.img");
    ASSERT_EQ(runCardTool({"create", image, "--size", "1G", "--presets", "1"}).exitStatus, 0);
    ASSERT_EQ(runCardTool({"title", image, "1", "Verse"}).exitStatus, 0);
    const ProcessResult plain = runCardTool({"history", image}, {"LC_ALL=C"});
    EXPECT_THAT(plain.output, HasSubstr("Title: Preset 1 -> Verse\n"));
    EXPECT_TRUE(std::all_of(plain.output.begin(), plain.output.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80;
    })) << plain.output;
    EXPECT_THAT(runCardTool({"history", image}, {"LC_ALL=C.UTF-8"}).output,
                HasSubstr("Title: Preset 1 \u2192 Verse\n"));
}

// -v shows the disk layer's diagnostics on standard error, before or after the command;
// without it there are none.
TEST_F(CommandLine, VerboseShowsTheDiagnosticsWhereverItStands) {
    const std::string image = file("card.img");
    ASSERT_EQ(runCardTool({"create", image, "--size", "1G", "--presets", "1"}).exitStatus, 0);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-v", "title", image, "1", "A"},
          {"title", image, "1", "B", "--verbose"}}) {
        const ProcessResult r = runCardTool(arguments);
        EXPECT_EQ(r.exitStatus, 0) << r.errors;
        EXPECT_THAT(r.errors, HasSubstr("Disk Format Version:6")) << arguments[0];
    }
    EXPECT_EQ(runCardTool({"title", image, "1", "C"}).errors, "");
}

// --presets N makes presets 1 to N, beside the blank canvas in slot 0: the last one named is
// there to be titled, and 61 fill the slot table's 62 slots. The firmware version takes its old
// option name too.
TEST_F(CommandLine, CreateMakesPresetsOneToNWithTheFirmwareAsked) {
    const std::string small = file("small.img");
    const ProcessResult three = runCardTool({"create", small, "--size", "1G", "--presets", "3"});
    ASSERT_EQ(three.exitStatus, 0) << three.errors;
    EXPECT_THAT(three.output, HasSubstr("presets 1 to 3 of "));
    const ProcessResult titled = runCardTool({"title", small, "3", "X"});
    EXPECT_EQ(titled.exitStatus, 0) << titled.errors;
    EXPECT_EQ(runCardTool({"title", small, "4", "X"}).exitStatus, 1);

    for (const char* option : {"--firmware", "--version"}) {
        const std::string image = file(std::string("card") + option + ".img");
        const ProcessResult r =
            runCardTool({"create", image, "--size", "32G", "--presets", "61", option, "114"});
        ASSERT_EQ(r.exitStatus, 0) << r.errors;
        const ProcessResult presets = runCardTool({"presets", image});
        EXPECT_EQ(presets.exitStatus, 0) << presets.errors;
        EXPECT_THAT(presets.output, HasSubstr("\n61     Preset 61"));
        EXPECT_THAT(presets.output, HasSubstr("VersionNum           114\n")) << option;
    }
}

} // namespace
