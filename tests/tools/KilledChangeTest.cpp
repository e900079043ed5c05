// SPDX-License-Identifier: GPL-3.0-or-later
// A change killed (SIGKILL, no chance to clean up) after every write it makes in turn: the
// snapshot's, the step record's, the card's. Whatever the card holds then, it is sound, the
// history lists no damaged step, and a card that changed can be given back as it was before
// the change: the step is on disk before the card's first write.
#include "tests/tools/HistoryToolTest.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class KilledChange : public HistoryToolTest {
  protected:
    // Runs `command` on a fresh copy of the card, killed after write 1, 2, ... until it
    // completes; after each kill the card and its history must agree. Returns how many runs
    // were killed.
    int killEverywhere(const std::vector<std::string>& command) {
        const std::string pristine = file("pristine.img");
        EXPECT_EQ(runProgram("cp", {"--sparse=always", card.path(), pristine}).exitStatus, 0);
        const std::string before = card.contentHash();
        for (int n = 1; n < 500; ++n) {
            SCOPED_TRACE("killed after write " + std::to_string(n));
            EXPECT_EQ(runProgram("cp", {"--sparse=always", pristine, card.path()}).exitStatus, 0);
            fs::remove_all(data);
            const ProcessResult r =
                runCardTool(command, {"XDG_DATA_HOME=" + data.string(),
                                      "CUEBENCH_KILL_AFTER_WRITES=" + std::to_string(n)});
            if (r.exitStatus == 0)
                return n - 1;
            EXPECT_EQ(r.exitStatus, 128 + SIGKILL) << r.errors;
            const ProcessResult check = runCardTool({"check", card.path()});
            EXPECT_EQ(check.exitStatus, 0) << check.output << check.errors;
            const ProcessResult listed = run({"history", card.path()});
            EXPECT_EQ(listed.exitStatus, 0) << listed.errors;
            EXPECT_EQ(listed.output.find("damaged"), std::string::npos) << listed.output;
            if (card.contentHash() != before) {
                const ProcessResult undone = run({"undo", card.path(), "--yes"});
                EXPECT_EQ(undone.exitStatus, 0) << undone.errors;
                EXPECT_EQ(card.contentHash(), before) << "the change cannot be taken back";
            }
            if (::testing::Test::HasFailure())
                return n;
        }
        ADD_FAILURE() << "never completed";
        return 0;
    }
};

TEST_F(KilledChange, ASettingKilledAnywhereCanBeTakenBack) {
    EXPECT_GT(killEverywhere({"title", card.path(), "1", "Bridge"}), 2);
}

TEST_F(KilledChange, ARestoreKilledAnywhereCanBeTakenBack) {
    const std::string backup = file("pedal.tar.zst");
    ok({"backup", card.path(), backup});
    // The card then holds other audio than the backup, and another title.
    ASSERT_EQ(runProgram("sox", {"-n", "-r", "44100", "-c", "2", file("tone.wav"), "synth", "1",
                                 "sine", "440"})
                  .exitStatus,
              0);
    ok({"import", card.path(), "2", "1", file("tone.wav")});
    ok({"title", card.path(), "1", "Elsewhere"});
    fs::remove_all(data);
    EXPECT_GT(killEverywhere({"restore", backup, card.path(), "--yes"}), 5);
}

} // namespace
