// SPDX-License-Identifier: GPL-3.0-or-later
// SIGINT at every chunk boundary of the command-line tool's writes: the card stays consistent,
// no temporary or partial file is left, the tool exits 130 saying what was left, and running
// the command again completes it.
#include "tests/backup/RecordedCard.h"
#include "tests/tools/RunTool.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class Interruption : public ToolTest {
  protected:
    // Runs the command interrupted after write 1, 2, ... until it completes untouched; after
    // each interruption `check` must hold. Returns how many runs were interrupted.
    int interruptEverywhere(const std::vector<std::string>& command,
                            const std::function<void()>& check) {
        for (int n = 1; n < 500; ++n) {
            SCOPED_TRACE("interrupted after write " + std::to_string(n));
            const ProcessResult r =
                runCardTool(command, {"CUEBENCH_INTERRUPT_AFTER_WRITES=" + std::to_string(n),
                                      "TMPDIR=" + file("tmp")});
            if (r.exitStatus == 0)
                return n - 1;
            EXPECT_EQ(r.exitStatus, 130) << r.errors;
            EXPECT_TRUE(r.errors.starts_with("cuebench-card: Interrupted: ")) << r.errors;
            EXPECT_TRUE(fs::is_empty(file("tmp"))) << "temporary files left";
            check();
            if (::testing::Test::HasFailure())
                return n;
        }
        ADD_FAILURE() << "never completed";
        return 0;
    }
    void SetUp() override {
        ToolTest::SetUp();
        fs::create_directories(file("tmp"));
    }
    static void sound(const std::string& card) {
        const ProcessResult check = runCardTool({"check", card});
        EXPECT_EQ(check.exitStatus, 0) << check.output << check.errors;
    }
};

TEST_F(Interruption, Import) {
    CardImage card(256ull << 20, 2);
    const ProcessResult tone = runProgram(
        "sox", {"-n", "-r", "44100", "-c", "2", file("tone.wav"), "synth", "1", "sine", "440"});
    ASSERT_EQ(tone.exitStatus, 0);
    const std::vector<std::string> command{"import", card.path(), "1", "1", file("tone.wav")};
    const int runs = interruptEverywhere(command, [&] {
        sound(card.path());
        // The header claims no more than was written: export reads exactly its length.
        const ProcessResult out = runCardTool({"export", card.path(), "1", "1", file("o.wav")});
        EXPECT_NE(out.exitStatus, 130);
        fs::remove(file("o.wav"));
    });
    EXPECT_GT(runs, 3);
    sound(card.path());
}

TEST_F(Interruption, Backup) {
    RecordedCard card;
    const std::string backup = file("out/card.tar.zst");
    fs::create_directories(file("out"));
    const int runs = interruptEverywhere({"backup", card.path(), backup}, [&] {
        EXPECT_TRUE(fs::is_empty(file("out"))) << "a partial backup was left";
    });
    EXPECT_GT(runs, 3);
    EXPECT_EQ(runCardTool({"backup", "--verify", backup, card.path()}).exitStatus, 0);
}

// The rescue copy writes its file the way a backup does: an interrupted one leaves no partial
// file, and the card, which it only reads, stays as it was. (It copies every layer whole, so a
// small card keeps the runs few.)
TEST_F(Interruption, RawBackup) {
    CardImage card(80000000, 1);
    const std::string before = card.contentHash();
    const std::string backup = file("out/rescue.tar.zst");
    fs::create_directories(file("out"));
    const int runs = interruptEverywhere({"backup", "--raw", card.path(), backup}, [&] {
        EXPECT_TRUE(fs::is_empty(file("out"))) << "a partial rescue copy was left";
        EXPECT_EQ(card.contentHash(), before);
    });
    EXPECT_GT(runs, 3);
    EXPECT_TRUE(fs::is_regular_file(backup));
    EXPECT_EQ(card.contentHash(), before);
}

TEST_F(Interruption, Restore) {
    RecordedCard source;
    const std::string backup = file("card.tar.zst");
    ASSERT_EQ(runCardTool({"backup", source.path(), backup}).exitStatus, 0);
    CardImage target(RecordedCard::BYTES, RecordedCard::PRESETS);
    const int runs = interruptEverywhere({"restore", backup, target.path(), "--yes"}, [&] {
        sound(target.path());
        // Running it again completes the card.
        const ProcessResult again = runCardTool({"restore", backup, target.path(), "--yes"});
        EXPECT_EQ(again.exitStatus, 0) << again.errors;
    });
    EXPECT_GT(runs, 3);
    EXPECT_EQ(runCardTool({"backup", "--verify", backup, target.path()}).exitStatus, 0);
}

} // namespace
