// SPDX-License-Identifier: GPL-3.0-or-later
// The editor and cuebench-card at one history: a step waits while another process holds it.
#include "DiskIO/system/Diagnostics.h"
#include "history/FolderLock.h"
#include "history/History.h"
#include "model/Preset.h"
#include "tests/backup/RecordedCard.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TestFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr useconds_t HOLD_MICROSECONDS = 400000;

// A child process takes the history's lock, says so through a pipe, and leaves a mark just
// before it ends (which releases the lock). A step that did not wait for it finishes before
// the mark is there.
TEST(HistoryLock, AStepWaitsWhileAnotherProcessHoldsTheHistory) {
    Diagnostics::setStream(nullptr);
    const fs::path root = testFolder("cuebench-history-lock");
    fs::remove_all(root);
    RecordedCard card;
    auto looper = loadLooper(card, std::make_shared<WriteLog>());
    HistoryOptions options;
    options.root = root.string();
    CardHistory history(*looper->looperData, options);
    fs::create_directories(history.folder());
    const fs::path mark = root / "released";

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        int status = 1;
        {
            WaitHooks waits;
            FolderLock lock(history.folder(), waits);
            const char held = 'h';
            if (::write(ready[1], &held, 1) == 1) {
                ::usleep(HOLD_MICROSECONDS);
                fs::create_directories(mark);
                status = 0;
            }
        }
        ::_exit(status);
    }
    ::close(ready[1]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);

    Change erase;
    erase.preset = 1;
    erase.what = "Erase Audio";
    PendingStep step = history.begin(erase);
    EXPECT_TRUE(fs::exists(mark)) << "the snapshot was taken while the other process held the lock";
    looper->Presets.at(1)->eraseAudio();
    step.finish();

    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(history.steps().size(), 1u);
    looper.reset();
    fs::remove_all(root);
}

} // namespace
