// SPDX-License-Identifier: GPL-3.0-or-later
// "-" as a file argument: standard output for backup and export, standard input for restore and
// import, refused everywhere else; a reader that goes away ends the tool quietly.
#include "tests/DiskIO/CardImage.h"
#include "tests/tools/RunTool.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using testing::HasSubstr;

class StandardStreams : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        tmp = dir / "tmp";
        card = file("card.img");
        wav = file("tone.wav");
        fs::create_directories(tmp);
        ASSERT_EQ(runCardTool({"create", card, "--size", "1G", "--presets", "2"}).exitStatus, 0);
        const ProcessResult made = runProgram("sox", {"-R", "-n", "-r", "44100", "-c", "2", "-b",
                                                      "24", wav, "synth", "1.5", "whitenoise"});
        ASSERT_EQ(made.exitStatus, 0) << made.output;
    }
    // Noise, so that a backup of it is larger than a pipe holds.
    // The tool through a shell ("$T" is the tool, "$C" the card, "$D" this test's folder), with
    // a temporary folder of its own that must stay empty.
    ProcessResult shell(const std::string& script) {
        return runToolScript(script, {"C=" + card, "D=" + dir.string(), "TMPDIR=" + tmp.string()});
    }
    void expectNothingLeftInTheTemporaryFolder() {
        EXPECT_TRUE(fs::is_empty(tmp)) << fs::directory_iterator(tmp)->path();
    }
    std::string presets() { return runCardTool({"presets", card}).output; }

    fs::path tmp;
    std::string card;
    std::string wav;
};

TEST_F(StandardStreams, ImportBackupAndRestoreThroughPipes) {
    const ProcessResult imported = shell("\"$T\" import \"$C\" 1 1 - < \"$D/tone.wav\"");
    ASSERT_EQ(imported.exitStatus, 0) << imported.errors;
    EXPECT_THAT(imported.output,
                testing::StartsWith("standard input -> preset 1 (Preset 1), loop 1: 66048 frames"));
    const ProcessResult saved = shell("\"$T\" backup \"$C\" - > \"$D/b.tar.zst\"");
    ASSERT_EQ(saved.exitStatus, 0) << saved.errors;
    // The summary goes to standard error, out of the backup's way.
    EXPECT_THAT(saved.errors,
                HasSubstr(" -> standard output: 2 presets and the blank canvas, 1 audio layer"));
    const ProcessResult listed = runProgram("tar", {"-tf", file("b.tar.zst")});
    EXPECT_THAT(listed.output, HasSubstr("preset-01/loop-1-layer-1.be32\n"));

    const std::string before = presets();
    ASSERT_EQ(runCardTool({"title", card, "1", "Changed"}).exitStatus, 0);
    const ProcessResult restored = shell("\"$T\" restore \"$C\" - --yes < \"$D/b.tar.zst\"");
    ASSERT_EQ(restored.exitStatus, 0) << restored.errors;
    EXPECT_EQ(restored.output, "verified\n");
    EXPECT_EQ(presets(), before);
    EXPECT_THAT(runCardTool({"history", card}).output, HasSubstr("Restore from standard input"));
    expectNothingLeftInTheTemporaryFolder();
}

// Standard input that is no backup, or no audio, is refused before the card is touched, naming
// standard input rather than the private file it was read into.
TEST_F(StandardStreams, WhatStandardInputDoesNotHoldWritesNothing) {
    struct Case {
        const char* name;
        std::string script;
        std::string said;
    };
    const Case cases[] = {
        {"empty backup", "\"$T\" restore \"$C\" - --yes < /dev/null",
         "The backup from standard input cannot be read"},
        {"a backup cut short", "head -c 3000 \"$D/b.tar.zst\" | \"$T\" restore \"$C\" - --yes",
         "The backup from standard input "},
        {"no audio", "echo not audio | \"$T\" import \"$C\" 1 1 -", "Nothing was loaded"},
    };
    ASSERT_EQ(runCardTool({"import", card, "1", "1", wav}).exitStatus, 0);
    ASSERT_EQ(shell("\"$T\" backup \"$C\" - > \"$D/b.tar.zst\"").exitStatus, 0);
    const std::string before = CardImage::contentHashOf(card);
    for (const Case& c : cases) {
        const ProcessResult r = shell(c.script);
        EXPECT_EQ(r.exitStatus, 1) << c.name;
        EXPECT_EQ(r.output, "") << c.name;
        EXPECT_THAT(r.errors, HasSubstr(c.said)) << c.name;
        EXPECT_THAT(r.errors, testing::Not(HasSubstr(tmp.string()))) << c.name;
        EXPECT_EQ(CardImage::contentHashOf(card), before) << c.name;
    }
    expectNothingLeftInTheTemporaryFolder();
}

// Every other file argument refuses "-" (a file of that name is ./-), and outputs that exist are
// replaced only with --force.
TEST_F(StandardStreams, OtherArgumentsRefuseTheDashAndOutputsAreNotReplaced) {
    ASSERT_EQ(runCardTool({"import", card, "1", "1", wav}).exitStatus, 0);
    ASSERT_EQ(runCardTool({"backup", card, file("b.tar.zst")}).exitStatus, 0);
    const std::string out = file("loop.wav");
    std::ofstream(out) << "mine";
    fs::create_directories(file("loops"));
    std::ofstream(file("loops/Quorvale Looper-Preset 1-1-1.wav")) << "mine";
    const Refusal refusals[] = {
        {{"info", "-"}, 2, "- does not name standard input or output as the card"},
        {{"create", "-", "--size", "1G", "--presets", "1"}, 2, "as the image to create"},
        {{"export-all", card, "-"}, 2, "as the folder"},
        {{"backup", "--verify", card, "-"}, 2, "as the backup to compare with"},
        {{"export", card, "1", "1", out}, 1, "Will not replace " + out},
        {{"export-all", card, file("loops")}, 1, "--force replaces it"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.args[0]);
        expectRefused(refusal);
    }
    EXPECT_EQ(runCardTool({"export", card, "1", "1", out, "--force"}).exitStatus, 0);
    EXPECT_GT(fs::file_size(out), 44u);
}

// A reader that stops early (| head) ends the tool as it ends git or cat: no message, the status
// of SIGPIPE, no temporary file left.
TEST_F(StandardStreams, AClosedPipeEndsQuietly) {
    ASSERT_EQ(runCardTool({"import", card, "1", "1", wav}).exitStatus, 0);
    for (const char* command : {"export \"$C\" 1 1 -", "backup \"$C\" -"}) {
        const ProcessResult r = shell(std::string("\"$T\" ") + command +
                                      " | head -c 10 >/dev/null; exit ${PIPESTATUS[0]}");
        EXPECT_EQ(r.exitStatus, 128 + SIGPIPE) << command << ": " << r.errors;
        EXPECT_EQ(r.errors, "") << command;
    }
    expectNothingLeftInTheTemporaryFolder();
}

} // namespace
