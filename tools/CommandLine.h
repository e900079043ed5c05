// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <CLI/CLI.hpp>
#include <string>

// The names of the program's commands, in the order --help lists them.
std::vector<std::string> commandNames(const CLI::App& app);

// A command line that could not be parsed, said in one line on standard error with the program's
// prefix ("cuebench-card: unknown command 'bogus' (commands: ...)"); the exit status.
int usageError(const CLI::App& app, const CLI::ParseError& e, int argc, char** argv);
