#pragma once

#include <functional>
#include <string>
#include <vector>

// What a program run left behind.
struct CommandResult {
    int exitStatus = -1; // -1 when the program could not be started or crashed
    std::string output;  // standard output
    std::string errors;  // standard error
};

// Runs a program (first argument) with the other arguments, directly, without a command
// shell, and waits for it. Tests replace it to capture commands instead of running them.
using CommandRunner = std::function<CommandResult(const std::vector<std::string>& command)>;

// The real runner: a child process whose two output streams are drained while it runs.
CommandResult runCommand(const std::vector<std::string>& command);
