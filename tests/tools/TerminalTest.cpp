// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card on a real pseudo-terminal of a given width: the progress line fits it, is
// redrawn at most ten times a second, and ends at 100%; without a terminal there is none.
#include "tests/DiskIO/CardImage.h"
#include "tests/tools/RunTool.h"

#include <QString>
#include <QVector>
#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testing::HasSubstr;
using TerminalOutput = ToolTest;

struct TerminalRun {
    int exitStatus = -1;
    std::string screen; // everything written to the terminal
    double seconds = 0;
};

TerminalRun runOnTerminal(const std::vector<std::string>& arguments, unsigned short columns) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    std::vector<std::string> argv{cardToolPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    TerminalRun run;
    if (pid < 0)
        return run;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break; // EIO once the program has closed the terminal
        run.screen.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// The progress lines as drawn, each redraw one entry, without the erase sequence.
std::vector<std::string> drawnLines(const std::string& screen) {
    std::vector<std::string> drawn;
    const std::string redraw = "\r\033[K";
    for (std::size_t at = screen.find(redraw); at != std::string::npos;) {
        const std::size_t from = at + redraw.size();
        const std::size_t next = screen.find(redraw, from);
        const std::size_t end = std::min(next, screen.find_first_of("\r\n", from));
        drawn.push_back(screen.substr(from, end == std::string::npos ? end : end - from));
        at = next;
    }
    return drawn;
}

std::size_t columnsOf(const std::string& text) {
    return static_cast<std::size_t>(QString::fromStdString(text).toUcs4().size());
}

// Loading the 61 presets of a card, and formatting it, at the widths people use and narrower.
TEST_F(TerminalOutput, ProgressFitsTheTerminalAndEndsAtTheTop) {
    const std::string image = file("card.img");
    for (unsigned short columns : {80, 40, 12}) {
        std::filesystem::remove(image);
        const TerminalRun created =
            runOnTerminal({"create", image, "--size", "32G", "--presets", "61"}, columns);
        ASSERT_EQ(created.exitStatus, 0) << created.screen;
        const TerminalRun loaded = runOnTerminal({"presets", image}, columns);
        ASSERT_EQ(loaded.exitStatus, 0) << loaded.screen;
        for (const TerminalRun* run : {&created, &loaded}) {
            const std::vector<std::string> drawn = drawnLines(run->screen);
            ASSERT_FALSE(drawn.empty()) << run->screen;
            for (const std::string& line : drawn)
                EXPECT_LT(columnsOf(line), columns) << columns << " columns: \"" << line << "\"";
            EXPECT_THAT(drawn.back(), testing::EndsWith("100%")) << columns;
        }
        const std::vector<std::string> loading = drawnLines(loaded.screen);
        if (columns >= 40) {
            EXPECT_THAT(loading.back(), testing::StartsWith("Initializing Presets ["));
        }
    }
}

// --quiet: the results and nothing else, even on a terminal.
TEST_F(TerminalOutput, QuietDrawsNoProgress) {
    const std::string image = file("card.img");
    ASSERT_EQ(runOnTerminal({"create", image, "--size", "32G", "--presets", "61"}, 80).exitStatus,
              0);
    const TerminalRun quiet = runOnTerminal({"presets", image, "-q"}, 80);
    ASSERT_EQ(quiet.exitStatus, 0) << quiet.screen;
    EXPECT_THAT(quiet.screen, testing::Not(testing::HasSubstr("Initializing Presets")));
    EXPECT_THAT(quiet.screen, testing::HasSubstr("Preset 61"));
}

// A long import makes thousands of steps; the line is redrawn at most ten times a second.
TEST_F(TerminalOutput, ProgressIsRedrawnAtMostTenTimesASecond) {
    CardImage card(4ull << 30, 2);
    const std::string audio = file("long.wav");
    ASSERT_EQ(runProgram("sox", {"-n", "-r", "44100", "-c", "2", "-b", "24", audio, "synth", "200",
                                 "sine", "440"})
                  .exitStatus,
              0);
    const TerminalRun run = runOnTerminal({"import", card.path(), "1", "1", audio}, 80);
    ASSERT_EQ(run.exitStatus, 0) << run.screen;
    const std::vector<std::string> drawn = drawnLines(run.screen);
    // Each progress line may show its first and last state at once; the rest waits its turn.
    const std::size_t bars =
        static_cast<std::size_t>(std::count(run.screen.begin(), run.screen.end(), '\n'));
    EXPECT_LE(drawn.size(), static_cast<std::size_t>(run.seconds * 10) + 2 * bars)
        << run.seconds << " s";
    for (const std::string& line : drawn)
        EXPECT_LT(columnsOf(line), 80u) << line;
}

TEST_F(TerminalOutput, WithoutATerminalThereIsNoProgressLine) {
    CardImage card(1ull << 30, 3);
    const ProcessResult r = runCardTool({"presets", card.path()});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.output.find('\r'), std::string::npos);
}

} // namespace
