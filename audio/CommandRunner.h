// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/system/ChildProcess.h"

#include <functional>
#include <string>
#include <vector>

// What a program run left behind: exit status (COMMAND_NOT_STARTED when it could not be
// started, with the reason as its standard error), standard output and standard error.
using CommandResult = ProcessResult;
inline constexpr int COMMAND_NOT_STARTED = -1;

// Runs a program (first argument) with the other arguments, directly, without a command
// shell, and waits for it. Tests replace it to capture commands instead of running them.
using CommandRunner = std::function<CommandResult(const std::vector<std::string>& command)>;

// The real runner, and the one every program the editor starts goes through: the disk
// layer's child process, with standard error captured.
CommandResult runCommand(const std::vector<std::string>& command);
