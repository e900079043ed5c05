// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <string>

// The width help is wrapped to: COLUMNS when it holds a width, else the terminal's on standard
// output, else 80.
std::size_t helpWidth();

// Help text wrapped at word boundaries to `width` columns: a line that runs over continues under
// its description (the column after the run of spaces that follows an option's name), or under
// its own indentation.
std::string wrappedHelp(const std::string& text, std::size_t width);

// The program's list of commands shows each command's first paragraph alone (its own --help
// shows the rest); set before the commands are added, which take the formatter with them.
void useShortCommandList(CLI::App& app);

// The `help [COMMAND]` command: the program's help, or a command's, as --help prints it.
void addHelpCommand(CLI::App& app);
