// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/system/ChildProcess.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// The path of cuebench-card as built beside the tests.
std::string cardToolPath();
// cuebench-card and the library of its commands copied into `folder`: the program's path there.
std::filesystem::path copyCardTool(const std::filesystem::path& folder);

// Runs cuebench-card, as built beside the tests, the way a user does: with these arguments and
// no shell, both output streams captured; extra "NAME=value" entries join the environment.
ProcessResult runCardTool(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& extraEnvironment = {});

// A bash script run with the environment runCardTool gives, the tool's path in $T: for the
// redirections and pipes a user puts around it.
ProcessResult runToolScript(const std::string& script,
                            const std::vector<std::string>& extraEnvironment = {});

// cuebench-card started as runCardTool starts it and left running, its standard error read as it
// comes (its standard output goes nowhere), for a test that acts while it runs. Killed and
// reaped with the object when it still runs then.
class RunningTool {
  public:
    explicit RunningTool(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& extraEnvironment = {});
    ~RunningTool();
    RunningTool(const RunningTool&) = delete;
    RunningTool& operator=(const RunningTool&) = delete;

    // Waits until standard error holds the text, for at most `limit`: whether it came.
    bool waitForErrors(const std::string& text, std::chrono::milliseconds limit);
    void signal(int number);
    // The exit status (128 + the signal's number when a signal ended it) once the tool ended
    // within `limit`, with all it wrote to standard error read; nothing while it still runs.
    std::optional<int> waitForExit(std::chrono::milliseconds limit);
    const std::string& errors() const { return errors_; }

  private:
    // Reads what standard error holds, waiting at most `limit` for more: false at its end.
    bool readErrors(std::chrono::milliseconds limit);

    pid_t pid_ = -1;
    int errorsEnd_ = -1;
    std::string errors_;
    std::optional<int> status_;
};

// A command the tool must refuse, and the piece of its message that says why.
struct Refusal {
    std::vector<std::string> args;
    int status; // from the exit-status table: 1 refused, 2 usage or a comparison prevented
    std::string message;
    std::vector<std::string> environment = {};
};

// A test of the tool with a folder of its own, removed afterwards.
class ToolTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::string file(const std::string& name) const { return (dir / name).string(); }

    // Runs a refused command and checks what every refusal owes the user: its status, one line
    // on standard error holding the message, every file it was given (the card first of all)
    // byte for byte as it was, and no file left behind, neither beside them nor in this
    // folder nor in the temporary folder, a fresh one for each run. Also returns the run.
    ProcessResult expectRefused(const Refusal& refusal);

    std::filesystem::path dir;
};
