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

// A test of the tool with a folder of its own, removed afterwards.
class ToolTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::string file(const std::string& name) const { return (dir / name).string(); }
    std::filesystem::path dir;
};
