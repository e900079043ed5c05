// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/CommandLine.h"

#include "model/OutsideText.h"
#include "tools/CardTool.h"

#include <algorithm>
#include <iostream>
#include <sstream>

namespace {

// The first word that is not an option: the command, when the user gave one.
std::optional<std::string> firstWord(int argc, char** argv) {
    // argv[0] is the program itself, so the search starts at 1. A lone "-" counts as a word.
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-' || argv[i][1] == '\0')
            return std::string(argv[i]);
    return std::nullopt;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// CLI11's messages may run over several lines; a usage error is one.
std::string oneLine(const std::string& text) {
    // Reading word by word drops line breaks and runs of spaces alike.
    std::istringstream words(text);
    std::string line, word;
    while (words >> word)
        line += (line.empty() ? "" : " ") + word;
    return line;
}

} // namespace

std::vector<std::string> commandNames(const CLI::App& app) {
    std::vector<std::string> names;
    // The filter that accepts everything is needed: without one, CLI11 returns only the
    // subcommands that were parsed.
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
        names.push_back(command->get_name());
    return names;
}

int usageError(const CLI::App& app, const CLI::ParseError& e, int argc, char** argv) {
    const std::string program = app.get_name();
    const std::vector<std::string> names = commandNames(app);
    const std::optional<std::string> word = firstWord(argc, argv);
    const bool known = word && std::find(names.begin(), names.end(), *word) != names.end();
    if (!word && argc > 1) { // options alone: --help and --version have been answered
        std::cerr << program << ": unknown option '" << escapedText(argv[1]) << "' (" << program
                  << " --help shows the usage)" << std::endl;
        return EXIT_USAGE;
    }
    if (!known) {
        std::cerr << program << ": "
                  << (word ? "unknown command '" + escapedText(*word) + "'"
                           : std::string("no command given"))
                  << " (commands: " << joined(names) << "; " << program << " --help describes them)"
                  << std::endl;
        return EXIT_USAGE;
    }
    // A value beginning with "-" was read as an option, so the value seems missing.
    const bool dashedValue = dynamic_cast<const CLI::RequiredError*>(&e) &&
                             std::any_of(argv + 1, argv + argc,
                                         [](const char* a) { return a[0] == '-' && a[1] != '-'; });
    std::cerr << program << " " << *word << ": " << escapedText(oneLine(e.what()))
              << (dashedValue ? "; a value beginning with - goes after --, which ends the options"
                              : "")
              << " (" << program << " " << *word << " --help shows the usage)" << std::endl;
    return EXIT_USAGE;
}
