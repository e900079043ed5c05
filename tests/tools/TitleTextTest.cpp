// SPDX-License-Identifier: GPL-3.0-or-later
// Titles, file names and other text from a card, a backup or the command line, as the tool
// takes and prints them: UTF-8 without control characters in, escaped control characters out.
#include "tests/audio/AudioFixtures.h"
#include "tests/backup/CraftedBackup.h"
#include "tests/backup/RecordedCard.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/tools/RunTool.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>

namespace {

class TitleText : public ToolTest {};

TEST_F(TitleText, TitlesThatAreNotTextAreRefused) {
    CardImage card(128ull << 20, 2);
    struct Case {
        const char* name;
        std::string title;
        const char* reason;
    };
    for (const Case& c :
         {Case{"line break", "Verse\nChorus", "control character"},
          Case{"escape", "\x1b[2J", "control character"},
          Case{"bell", "ding\a", "control character"}, Case{"Latin-1", "F\xfcr", "not UTF-8"},
          Case{"cut character", "Ma\xc3", "not UTF-8"}}) {
        SCOPED_TRACE(c.name);
        const ProcessResult r = expectRefused({{"title", card.path(), "1", c.title}, 1, c.reason});
        EXPECT_EQ(r.errors.find('\x1b'), std::string::npos);
    }
}

// A title already on the card with control characters (another program wrote it) reaches the
// terminal escaped; a UTF-8 title is shown as text, without its padding, and the table keeps
// its columns.
TEST_F(TitleText, TitlesArePrintedAsTextWithControlsEscaped) {
    CardImage card(128ull << 20, 3);
    NamedItems h = cardSlotHeader(card, 1);
    h["SlotName"] = "\x1b]0;PWNED\x07\n";
    putSlotHeader(card, 1, h);
    ASSERT_EQ(runCardTool({"title", card.path(), "2", "F\xc3\xbcr \xc3\x89lise"}).exitStatus, 0);

    const ProcessResult presets = runCardTool({"presets", card.path()});
    EXPECT_EQ(presets.output.find('\x1b'), std::string::npos);
    EXPECT_NE(presets.output.find("1      \\x1B]0;PWNED\\x07\\x0A 0"), std::string::npos)
        << presets.output;
    EXPECT_NE(presets.output.find("2      F\xc3\xbcr \xc3\x89lise         0"), std::string::npos)
        << presets.output;
    const ProcessResult info = runCardTool({"info", card.path()});
    EXPECT_EQ(info.output.find('\x1b'), std::string::npos);
    const ProcessResult json = runCardTool({"info", "--json", card.path()});
    ASSERT_EQ(json.exitStatus, 0) << json.errors;
    EXPECT_EQ(nlohmann::json::parse(json.output)["slots"][2]["header"]["SlotName"],
              "F\xc3\xbcr \xc3\x89lise");
}

// The confirmation prompt quotes the backup's creation time: escaped.
TEST_F(TitleText, BackupTextIsEscapedInThePrompt) {
    RecordedCard source;
    const std::string good = file("good.tar.zst");
    const std::string crafted = file("crafted.tar.zst");
    ASSERT_EQ(runCardTool({"backup", source.path(), good}).exitStatus, 0);
    rewriteManifest(good, crafted,
                    [](BackupManifest& m) { m.created = "\x1b]0;PWNED\x07\x1b[2J"; });
    const ProcessResult r =
        runProgram("sh", {"-c", "printf 'no\\n' | script -qec \"$1\" /dev/null", "sh",
                          cardToolPath() + " restore " + crafted + " " + source.path()});
    EXPECT_NE(r.output.find("made \\x1B]0;PWNED\\x07\\x1B[2J"), std::string::npos) << r.output;
}

// File names with an escape sequence in them are escaped in every line that names them: the
// result of a command, its refusal, and another program's words about the file.
TEST_F(TitleText, FileNamesAreEscapedInEveryMessage) {
    CardImage card(128ull << 20, 2);
    const std::string red = "\x1b[31m";
    const std::string shown = "\\x1B[31m";
    const std::string song = file("song" + red + ".wav");
    writeTestWav(song, noise(2 * 1280, 8000000), 2, 44100, SF_FORMAT_PCM_24);
    { std::ofstream(file("notes" + red + ".wav")) << "not audio"; }
    const std::string songHash = CardImage::contentHashOf(song);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string said; // in the output or the errors
    };
    const Case cases[] = {
        {"import",
         {"import", card.path(), "1", "1", song, "--no-history"},
         0,
         "song" + shown + ".wav -> preset 1"},
        {"import of no audio",
         {"import", card.path(), "1", "2", file("notes" + red + ".wav")},
         1,
         "notes" + shown + ".wav"},
        {"import of no file",
         {"import", card.path(), "1", "2", file("gone" + red + ".wav")},
         1,
         "gone" + shown + ".wav"},
        {"backup",
         {"backup", card.path(), file("backup" + red + ".tar.zst")},
         0,
         "backup" + shown + ".tar.zst: 1 preset and the blank canvas"},
        {"backup over a file", {"backup", card.path(), song}, 1, "song" + shown + ".wav"},
        {"a card that is not there",
         {"check", file("card" + red + ".img")},
         2,
         "card" + shown + ".img"},
        {"an unknown command", {red}, 2, "unknown command '" + shown + "'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = card.contentHash();
        const ProcessResult r = runCardTool(c.args);
        EXPECT_EQ(r.exitStatus, c.status) << r.errors;
        EXPECT_EQ(r.output.find('\x1b'), std::string::npos) << r.output;
        EXPECT_EQ(r.errors.find('\x1b'), std::string::npos) << r.errors;
        EXPECT_NE((r.output + r.errors).find(c.said), std::string::npos) << r.output << r.errors;
        if (c.status != 0) {
            EXPECT_EQ(card.contentHash(), before) << "a refusal changed the card";
        }
    }
    EXPECT_EQ(CardImage::contentHashOf(song), songHash);
}

} // namespace
