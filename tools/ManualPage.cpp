// SPDX-License-Identifier: GPL-3.0-or-later
// The manual page in troff's man macros, made from the command definitions.
#include "tools/CardTool.h"
#include "tools/CommandReference.h"

#include <cctype>
#include <sstream>

namespace {

// Text safe for troff: backslashes and hyphens escaped, no line taken for a request.
std::string roff(const std::string& text) {
    std::string out;
    // Starts true because the first character of the text may also open an output line, so ".img"
    // becomes "\&.img". The added \& prints nothing but keeps the dot from being the first
    // character, where troff would read a request.
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && (c == '.' || c == '\''))
            out += "\\&";
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        // True only right after a newline, so a dot inside a line, as in "card.img", is left
        // alone.
        lineStart = c == '\n';
    }
    return out;
}

// A description's lines joined into one paragraph each (blank lines part them).
std::string paragraphs(const std::string& text) {
    std::istringstream lines(text);
    std::string out, line;
    // Remembers blank lines until the next text line. "a", "b", blank, "c" gives a and b on
    // adjoining lines, then .PP, then c; several blank lines make one break, and leading or
    // trailing ones make none.
    bool blank = false;
    while (std::getline(lines, line)) {
        if (line.empty()) {
            blank = true;
            continue;
        }
        if (!out.empty())
            out += blank ? "\n.PP\n" : "\n";
        // Each line is escaped by itself, so its first character counts as a line start. The .PP
        // is added outside roff(), which would otherwise turn it into plain text.
        out += roff(line);
        blank = false;
    }
    return out;
}

// "Create and inspect cards." as a manual page's NAME line has it: "create and inspect cards".
std::string summary(std::string text) {
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    // The guard covers empty text and a text of just ".". The cast is needed because tolower is
    // undefined for negative char values other than EOF.
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// Builds the tag of a .TP entry: a positional is its value in italics, while an option has its
// names in bold, joined by commas, then its value in italics. For --limit with the value BYTES
// this is "\fB\-\-limit\fR \fIBYTES\fR".
std::string optionTerm(const OptionReference& o) {
    if (o.positional)
        return "\\fI" + roff(o.value) + "\\fR";
    std::string term;
    for (const std::string& name : o.names)
        term += (term.empty() ? "" : ", ") + std::string("\\fB") + roff(name) + "\\fR";
    if (!o.value.empty())
        term += " \\fI" + roff(o.value) + "\\fR";
    return term;
}

// Writes one command as a subsection: its usage as the heading, its description, a tagged entry
// per option, then any examples. paragraphs() returns no final newline, so one is added after it
// to let the next request start a line.
void command(std::ostream& out, const CommandReference& c) {
    out << ".SS \"" << roff(c.usage()) << "\"\n" << paragraphs(c.description) << "\n";
    for (const OptionReference& o : c.options) {
        // The synopsis already gives --help for every command. The test looks at the last name and
        // needs at least one to be there, as back() on an empty vector is undefined.
        if (o.names.back() == "--help")
            continue;
        out << ".TP\n" << optionTerm(o) << "\n" << paragraphs(o.description) << "\n";
    }
    if (c.examples.empty())
        return;
    out << ".PP\nExamples:\n";
    // .nf and .fi keep the command line from being refilled. The second .RS indents the meaning
    // below it, and the two .RE close both indents.
    for (const Example& e : c.examples)
        out << ".RS\n.nf\n"
            << roff(e.commandLine) << "\n.fi\n.RS\n"
            << paragraphs(e.meaning) << "\n.RE\n.RE\n";
}

} // namespace

// Assembles the page from top to bottom in one stream, with a subsection per command in the order
// of p.commands. Text taken from p is escaped on its way in, while the fixed strings carry their
// escapes already, as in \\-\\-help, and must not go through roff() again.
std::string manualPage(const ProgramReference& p) {
    std::ostringstream out;
    const std::string title = [&] {
        std::string t;
        for (char c : p.name)
            t += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return t;
    }();
    out << ".TH " << roff(title) << " 1 \"\" \"Cuebench " << roff(p.version)
        << "\" \"User Commands\"\n"
        << ".SH NAME\n"
        << roff(p.name) << " \\- " << roff(summary(p.description)) << "\n"
        << ".SH SYNOPSIS\n"
        << ".B " << roff(p.name) << "\n.I command\n.RI [ arguments ]\n.br\n"
        << ".B " << roff(p.name) << "\n.RB [ \\-\\-help | \\-\\-version ]\n.br\n"
        << ".B " << roff(p.name) << "\n.I command\n.B \\-\\-help\n"
        << ".SH DESCRIPTION\n"
        << "Each command below does one thing to a card (a card image file, or the device of a "
           "connected pedal's card). Commands that take a card and a file take the card first. "
           "Progress goes to standard error when it is a terminal; results go to standard "
           "output.\n"
        << ".SH COMMANDS\n";
    for (const CommandReference& c : p.commands)
        command(out, c);
    out << ".SH EXIT STATUS\n"
        << paragraphs(EXIT_STATUS_TEXT) << "\n"
        << ".SH ENVIRONMENT\n"
        << ".TP\n.B CUEBENCH_CARD_IMAGES\n"
        << "Card image files, separated by colons, that " << roff("list") << " (and the editor) "
        << "take instead of connected pedals.\n"
        << ".TP\n.B CUEBENCH_DIAGNOSTICS\n"
        << "When set, the disk layer's diagnostic lines go to standard error.\n"
        << ".SH SEE ALSO\n.BR cuebench (1)\n";
    return out.str();
}
