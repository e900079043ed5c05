#include "audio/CommandRunner.h"

CommandResult runCommand(const std::vector<std::string>& command) {
    if (command.empty())
        return CommandResult{-1, {}, {}};
    try {
        return runProgram(command[0], {command.begin() + 1, command.end()},
                          ProcessOptions{true, {}});
    } catch (const ChildProcessError& e) {
        return CommandResult{-1, {}, e.what()};
    }
}
