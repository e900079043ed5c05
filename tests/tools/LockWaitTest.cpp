// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card while another program holds the card's lock, or the lock of the card's history:
// it says that it waits, and SIGINT or SIGTERM during the wait gives the change up before
// anything of it is written.
#include "DiskIO/device/PhysicalDisk.h"
#include "DiskIO/system/FileLock.h"
#include "history/CardEdit.h"
#include "tests/backup/RecordedCard.h"
#include "tests/tools/RunTool.h"
#include "tools/ToolHistory.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

class LockWait : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        data = dir / "data";
        // Loading writes a default title of an unnamed preset, and undo needs a step.
        ASSERT_EQ(run({"presets", card.path()}).exitStatus, 0);
        ASSERT_EQ(run({"title", card.path(), "2", "Chorus"}).exitStatus, 0);
    }
    ProcessResult run(const std::vector<std::string>& arguments) const {
        return runCardTool(arguments, {"XDG_DATA_HOME=" + data.string()});
    }

    RecordedCard card;
    fs::path data;
};

TEST_F(LockWait, AnInterruptionWhileWaitingChangesNothing) {
    enum class Held { Card, History };
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int signal;
        Held held = Held::Card;
    };
    const std::string wav = file("tone.wav");
    ASSERT_EQ(runProgram("sox", {"-n", "-r", "44100", "-c", "2", wav, "synth", "1", "sine", "440"})
                  .exitStatus,
              0);
    const std::vector<Case> cases{
        {"title, no history", {"title", card.path(), "1", "Verse", "--no-history"}, SIGINT},
        {"title", {"title", card.path(), "1", "Verse"}, SIGINT},
        {"set, no history", {"set", card.path(), "1", "--measures", "8", "--no-history"}, SIGTERM},
        {"set", {"set", card.path(), "1", "--measures", "8"}, SIGINT},
        {"import, no history", {"import", card.path(), "1", "1", wav, "--no-history"}, SIGINT},
        {"import", {"import", card.path(), "1", "1", wav}, SIGINT},
        {"undo", {"undo", card.path()}, SIGINT},
        // The history's lock is taken under the card's, before the snapshot.
        {"title, history held", {"title", card.path(), "1", "Verse"}, SIGINT, Held::History},
        {"undo, history held", {"undo", card.path()}, SIGTERM, Held::History},
        {"history --limit, history held",
         {"history", card.path(), "--limit", "1G"},
         SIGINT,
         Held::History},
    };
    const fs::path history = *fs::directory_iterator(data / "cuebench" / "history");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = card.contentHash();
        // Another program holds the lock: flock on the image, as cuebench-card takes it, or on
        // the history's lock file.
        auto other = PhysicalDisk::openImage(card.path(), OpenMode::ReadOnly);
        FileLock otherHistory((history / "lock").string());
        ASSERT_TRUE(c.held == Held::Card ? other->tryLockMedium() : otherHistory.tryLock());
        RunningTool tool(c.args, {"XDG_DATA_HOME=" + data.string()});
        ASSERT_TRUE(tool.waitForErrors(WAITING_FOR_CARD, 20s)) << tool.errors();
        tool.signal(c.signal);
        const std::optional<int> status = tool.waitForExit(10s);
        EXPECT_TRUE(status) << "still waiting after the signal: " << tool.errors();
        if (!status)
            continue; // killed as it goes, before the other program lets its lock go
        EXPECT_EQ(*status, 130) << tool.errors();
        EXPECT_EQ(tool.errors(), std::string(WAITING_FOR_CARD) +
                                     "\ncuebench-card: Interrupted: " + WAIT_INTERRUPTED + "\n");
        EXPECT_EQ(card.contentHash(), before);
    }
    // The history holds the one step made before.
    const ProcessResult listed = run({"history", card.path()});
    EXPECT_NE(listed.output.find("1 step,"), std::string::npos) << listed.output;
}

} // namespace
