#pragma once

#include "ChildProcess.h"

#include <string>
#include <vector>

// Runs cuebench-card, as built beside the tests, the way a user does: with these arguments and
// no shell, both output streams captured; extra "NAME=value" entries join the environment.
ProcessResult runCardTool(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& extraEnvironment = {});
