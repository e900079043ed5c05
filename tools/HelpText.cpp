// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/HelpText.h"

#include "tools/CardTool.h"
#include "tools/CommandReference.h"

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <unistd.h>
#if !defined(_WIN32)
#include <sys/ioctl.h>
#endif

namespace {

// Columns a line takes: UTF-8 continuation bytes take none.
std::size_t columns(const std::string& text) {
    std::size_t n = 0;
    // Unsigned, so that the mask works on plain byte values. "é" is 0xC3 0xA9: the first byte
    // counts, the second masks to 0x80 and does not, which makes one column.
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Where a line's continuation starts: under an option's description when the line is one
// ("  --size SIZE   the size ..."), else under the line's first word.
std::size_t hangingIndent(const std::string& line) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos)
        return 0;
    // Two spaces mark the gap, since one space may stand between an option and its value. In "
    // --size SIZE   the size" the first word is at 2, the gap at 13 and the description at 16, so
    // 16 is returned.
    const std::size_t gap = line.find("  ", first);
    if (gap != std::string::npos) {
        // A gap with nothing after it, or a description that starts beyond column 40, falls back
        // to the first word's column.
        const std::size_t description = line.find_first_not_of(' ', gap);
        if (description != std::string::npos && description <= 40)
            return description;
    }
    return first;
}

void wrapLine(const std::string& line, std::size_t width, std::ostringstream& out) {
    // A line that fits keeps its inner spacing; in a longer one, runs of spaces after the head
    // shrink to one, because it is split into words.
    if (columns(line) <= width) {
        out << line << '\n';
        return;
    }
    const std::size_t hang = hangingIndent(line);
    // The head (indentation, and an option's name up to its description) stays as it is.
    std::string current = line.substr(0, hang);
    std::istringstream words(line.substr(hang));
    bool empty = true;
    for (std::string word; words >> word;) {
        // With a width of 10, "    alpha beta" breaks after "    alpha": 9 + 1 + 4 is 14. The test
        // is skipped while the line holds no word yet, so a word wider than the room left is put
        // out whole instead of producing blank lines.
        if (!empty && columns(current) + 1 + columns(word) > width) {
            out << current << '\n';
            current = std::string(hang, ' ');
            empty = true;
        }
        current += (empty ? "" : " ") + word;
        empty = false;
    }
    out << current << '\n';
}

class ShortCommandList : public CLI::Formatter {
  public:
    std::string make_subcommand(const CLI::App* command) const override {
        std::string description = command->get_description();
        // Cuts at the first blank line; a description without one is shown whole.
        if (const std::size_t end = description.find("\n\n"); end != std::string::npos)
            description.resize(end);
        std::stringstream out;
        CLI::detail::format_help(out, command->get_display_name(true), description,
                                 get_column_width());
        return out.str();
    }
};

} // namespace

void useShortCommandList(CLI::App& app) {
    app.formatter(std::make_shared<ShortCommandList>());
}

std::size_t helpWidth() {
    if (const char* text = std::getenv("COLUMNS")) {
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        // The whole text must be a number: an empty value or "80x" is passed over, as is "30" for
        // being below 40. The upper bound also rejects what strtol returns on overflow.
        if (end != text && *end == '\0' && n >= 40 && n <= 1000)
            return static_cast<std::size_t>(n);
    }
#if !defined(_WIN32)
    struct winsize size {};
    if (::isatty(STDOUT_FILENO) == 1 && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 &&
        size.ws_col >= 40)
        return size.ws_col;
#endif
    return 80;
}

std::string wrappedHelp(const std::string& text, std::size_t width) {
    std::ostringstream out;
    std::istringstream lines(text);
    // getline drops each newline and wrapLine puts one back, so blank lines survive and the result
    // ends in a newline even if the text did not.
    for (std::string line; std::getline(lines, line);)
        wrapLine(line, width, out);
    return out.str();
}

void addHelpCommand(CLI::App& app) {
    // Shared with the callback, because the option writes into this string during the parse, after
    // this function has returned. `app` is captured by reference and must outlive the parse too.
    auto command = std::make_shared<std::string>();
    CLI::App* cmd = app.add_subcommand("help", "Print this help, or a command's.");
    cmd->add_option("COMMAND", *command, "the command to describe");
    setExamples(cmd, {{"cuebench-card help", "the commands and the exit statuses"},
                      {"cuebench-card help restore", "what restore takes, as restore --help"}});
    cmd->callback([&app, command] {
        const CLI::App* described = &app;
        if (!command->empty()) {
            try {
                described = app.get_subcommand(*command);
            } catch (const CLI::OptionNotFound&) {
                throw CardToolError("There is no command " + *command + " (" + app.get_name() +
                                        " --help lists them)",
                                    EXIT_USAGE);
            }
        }
        // A command's usage line names the program before it, as its --help does.
        std::cout << wrappedHelp(described->help(described == &app ? "" : app.get_name()),
                                 helpWidth());
    });
}
