// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/CommandRunner.h"

// Hands a command to runProgram and turns a ChildProcessError into an ordinary result.
CommandResult runCommand(const std::vector<std::string>& command) {
    // On an empty vector, command[0] and begin() + 1 below would be undefined behaviour.
    if (command.empty())
        return CommandResult{COMMAND_NOT_STARTED, {}, "No program to run"};
    try {
        return runProgram(command[0], {command.begin() + 1, command.end()},
                          ProcessOptions{true, {}});
    } catch (const ChildProcessError& e) {
        return CommandResult{COMMAND_NOT_STARTED, {}, e.what()};
    }
}
