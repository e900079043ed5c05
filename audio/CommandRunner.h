#pragma once

#include "DiskIO/system/ChildProcess.h"

#include <functional>
#include <string>
#include <vector>

// What a program run left behind: exit status (-1 when it could not be started), standard
// output and standard error.
using CommandResult = ProcessResult;

// Runs a program (first argument) with the other arguments, directly, without a command
// shell, and waits for it. Tests replace it to capture commands instead of running them.
using CommandRunner = std::function<CommandResult(const std::vector<std::string>& command)>;

// The real runner: the disk layer's child process, with standard error captured.
CommandResult runCommand(const std::vector<std::string>& command);
