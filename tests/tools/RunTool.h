// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/system/ChildProcess.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The path of cuebench-card as built beside the tests.
std::string cardToolPath();

// Runs cuebench-card, as built beside the tests, the way a user does: with these arguments and
// no shell, both output streams captured; extra "NAME=value" entries join the environment.
ProcessResult runCardTool(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& extraEnvironment = {});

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
