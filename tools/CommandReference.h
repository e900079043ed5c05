// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The program's commands as their definitions give them, for the pages made from them at build
// time (the manual page, the bash and zsh completions), so that these list every command there is.
struct OptionReference {
    std::vector<std::string> names; // "--size", or the positional's own name ("CARD")
    std::string value;              // the placeholder of its value; empty for a flag
    std::string description;
    bool positional = false;
    bool required = false;
    // The words its value may be, for the completions; empty when the value is the user's to
    // type (a number, a file).
    std::vector<std::string> values;
};

struct Example {
    std::string commandLine;
    std::string meaning;
};

struct CommandReference {
    std::string name;
    std::string description;
    std::vector<OptionReference> options; // the positionals in their order, then the options
    std::vector<Example> examples;
    // "create IMAGE --size SIZE --presets PRESETS [--firmware FIRMWARE]"
    std::string usage() const;
};

struct ProgramReference {
    std::string name;
    std::string description;
    std::string version;
    std::vector<CommandReference> commands;
};

// The words an option's value may be, as the completions offer them (without spaces).
void setValueWords(const CLI::Option* option, std::vector<std::string> words);

// Sets a command's examples: shown at the end of its --help, and in the manual page.
void setExamples(CLI::App* command, const std::vector<Example>& examples);

ProgramReference programReference(const CLI::App& app, const std::string& version);

std::string manualPage(const ProgramReference& program);
std::string bashCompletion(const ProgramReference& program);
std::string zshCompletion(const ProgramReference& program);

// The hidden options the build runs the program with to make those pages
// (--manual-page, --bash-completion, --zsh-completion): the exit status once one was printed.
std::optional<int> printGeneratedPage(const CLI::App& app, const std::string& version, int argc,
                                      char** argv);
