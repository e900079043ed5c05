// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/CommandReference.h"

#include <cctype>
#include <iostream>
#include <map>
#include <sstream>

namespace {

// Turns the CLI11 definitions of the commands into plain records and prints a page made from them.
// While commands are being defined, setValueWords files words in a static map keyed by the
// option's address, and setExamples writes examples as text at the head of the command's footer.
// programReference later reads both back through optionReference and examplesIn, so they have to
// be set before printGeneratedPage runs.
std::map<const CLI::Option*, std::vector<std::string>>& valueWords() {
    static std::map<const CLI::Option*, std::vector<std::string>> words;
    return words;
}

// setExamples writes with these and examplesIn parses with them, so both must change together.
// MEANING_INDENT itself starts with COMMAND_INDENT, which is why the parser tests for a meaning
// first.
constexpr const char* EXAMPLES_HEADING = "Examples:\n";
constexpr const char* COMMAND_INDENT = "  ";
constexpr const char* MEANING_INDENT = "      ";

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The examples as setExamples wrote them at the head of the command's footer.
std::vector<Example> examplesIn(const std::string& footer) {
    std::vector<Example> examples;
    if (footer.rfind(EXAMPLES_HEADING, 0) != 0)
        return examples;
    std::istringstream lines(footer.substr(std::string(EXAMPLES_HEADING).size()));
    // The blank line that setExamples puts after its block ends the loop, so footer text behind it
    // is not taken for examples.
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        if (line.rfind(MEANING_INDENT, 0) == 0 && !examples.empty())
            examples.back().meaning += (examples.back().meaning.empty() ? "" : " ") +
                                       line.substr(std::string(MEANING_INDENT).size());
        else if (line.rfind(COMMAND_INDENT, 0) == 0)
            examples.push_back({line.substr(std::string(COMMAND_INDENT).size()), ""});
    }
    return examples;
}

OptionReference optionReference(const CLI::Option& option) {
    OptionReference reference;
    reference.description = option.get_description();
    reference.required = option.get_required();
    if (!option.nonpositional()) {
        reference.positional = true;
        reference.names = {option.get_name()};
        reference.value = option.get_name();
        return reference;
    }
    // Short names go in before long ones, so names.back() is a long name whenever there is one;
    // usage() counts on that.
    for (const std::string& s : option.get_snames())
        reference.names.push_back("-" + s);
    for (const std::string& l : option.get_lnames())
        reference.names.push_back("--" + l);
    if (option.get_expected_max() != 0) // a flag expects no value
        reference.value = option.get_lnames().empty() ? "VALUE" : upper(option.get_lnames()[0]);
    if (const auto words = valueWords().find(&option); words != valueWords().end())
        reference.values = words->second;
    return reference;
}

} // namespace

void setValueWords(const CLI::Option* option, std::vector<std::string> words) {
    valueWords()[option] = std::move(words);
}

// Keeps a footer already there, behind the examples. Meant for one call per command: a second
// would push the first block behind a blank line, where examplesIn stops reading.
void setExamples(CLI::App* command, const std::vector<Example>& examples) {
    std::string text = EXAMPLES_HEADING;
    for (const Example& example : examples)
        text +=
            COMMAND_INDENT + example.commandLine + "\n" + MEANING_INDENT + example.meaning + "\n";
    command->footer(text + "\n" + command->get_footer());
}

std::string CommandReference::usage() const {
    std::string text = name;
    for (const OptionReference& o : options) {
        if (o.names.front() == "--help" || o.names.back() == "--help")
            continue;
        // A required --size with the value SIZE comes out as "--size SIZE", an optional flag
        // --move as "[--move]".
        std::string word = o.positional ? o.value : o.names.back();
        if (!o.positional && !o.value.empty())
            word += " " + o.value;
        text += " " + (o.required ? word : "[" + word + "]");
    }
    return text;
}

ProgramReference programReference(const CLI::App& app, const std::string& version) {
    ProgramReference program{app.get_name(), app.get_description(), version, {}};
    // The filter that accepts everything makes CLI11 return the defined subcommands, not just the
    // parsed ones.
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        if (command->get_group().empty())
            continue; // hidden
        CommandReference reference{command->get_name(), command->get_description(), {}, {}};
        // Positionals first, in the order they are given.
        for (bool positionals : {true, false})
            for (const CLI::Option* option : command->get_options())
                if (!option->get_group().empty() && option->nonpositional() != positionals)
                    reference.options.push_back(optionReference(*option));
        reference.examples = examplesIn(command->get_footer());
        program.commands.push_back(std::move(reference));
    }
    return program;
}

std::optional<int> printGeneratedPage(const CLI::App& app, const std::string& version, int argc,
                                      char** argv) {
    if (argc != 2)
        return std::nullopt;
    const std::string option = argv[1];
    std::string (*page)(const ProgramReference&) = nullptr;
    if (option == "--manual-page")
        page = manualPage;
    else if (option == "--bash-completion")
        page = bashCompletion;
    else if (option == "--zsh-completion")
        page = zshCompletion;
    if (!page)
        return std::nullopt;
    std::cout << page(programReference(app, version)) << std::flush;
    // The flush comes before this test, so a write that fails gives exit status 1.
    return std::cout ? 0 : 1;
}
