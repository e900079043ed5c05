// SPDX-License-Identifier: GPL-3.0-or-later
// The manual page in troff's man macros, made from the command definitions.
#include "tools/CardTool.h"
#include "tools/CommandReference.h"

#include <cctype>
#include <sstream>

namespace {

// Text safe for troff: backslashes and hyphens escaped, no line taken for a request.
std::string roff(const std::string& text) {
    // One pass over the characters, with lineStart telling whether the next one opens a line. "-q"
    // comes out as "\-q", and ".x" as "\&.x". Only plain text belongs here: a macro or font escape
    // passed in would be escaped too and printed as text.
    std::string out;
    // Starts true because the caller may put the result at the beginning of an output line. Where
    // it lands in mid-line instead, the extra \& prints nothing.
    bool lineStart = true;
    for (char c : text) {
        // A line that opens with a dot or an apostrophe is a request to troff. \& has no width but
        // counts as text, so the character after it is printed; that character is still added
        // below.
        if (lineStart && (c == '.' || c == '\''))
            out += "\\&";
        // A backslash copied as it stands would form an escape sequence with the character after
        // it; \e prints one.
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        lineStart = c == '\n';
    }
    return out;
}

// A description's lines joined into one paragraph each (blank lines part them).
std::string paragraphs(const std::string& text) {
    // "a\nb\n\nc" becomes "a\nb\n.PP\nc": single line breaks stay, for troff to fill, and a blank
    // line becomes a paragraph macro. The result has no newline at its end, so callers add one
    // before their next macro.
    std::istringstream lines(text);
    std::string out, line;
    bool blank = false;
    while (std::getline(lines, line)) {
        if (line.empty()) {
            blank = true;
            continue;
        }
        // The separator is written only when another line of text follows, so several blank lines
        // give one .PP, and blank lines at the beginning or end give none. It is added outside
        // roff(), which would escape its dot.
        if (!out.empty())
            out += blank ? "\n.PP\n" : "\n";
        out += roff(line);
        blank = false;
    }
    return out;
}

// "Create and inspect cards." as a manual page's NAME line has it: "create and inspect cards".
std::string summary(std::string text) {
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    // Checked again because a text of "." alone is empty by now.
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// Names are set in bold and the value in italics: the names -n and --limit with the value N give
// "\fB\-n\fR, \fB\-\-limit\fR \fIN\fR". A positional argument shows its value alone. The font
// escapes stay outside roff(), which would turn their backslashes into printed ones.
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

// Writes one command as a subsection: usage, description, options, then examples. The quotes
// around the usage make it a single argument of .SS, spaces included.
void command(std::ostream& out, const CommandReference& c) {
    out << ".SS \"" << roff(c.usage()) << "\"\n" << paragraphs(c.description) << "\n";
    for (const OptionReference& o : c.options) {
        // The synopsis gives --help once for all commands, so it is not repeated under each. The
        // test reads the last name, which means that a short form listed before it does not
        // matter, and that every option here needs at least one name, positional ones too.
        if (o.names.back() == "--help")
            continue;
        // .TP takes the next line as the term and what follows as its indented text, so the term
        // has to stay on one line.
        out << ".TP\n" << optionTerm(o) << "\n" << paragraphs(o.description) << "\n";
    }
    if (c.examples.empty())
        return;
    // .nf and .fi keep troff from filling the command line together with its neighbours. The
    // second .RS indents the meaning one step further than the command, and the two .RE close both
    // levels.
    out << ".PP\nExamples:\n";
    for (const Example& e : c.examples)
        out << ".RS\n.nf\n"
            << roff(e.commandLine) << "\n.fi\n.RS\n"
            << paragraphs(e.meaning) << "\n.RE\n.RE\n";
}

} // namespace

// Fixed text in troff markup, with the program's name, version and commands set into it. Pieces
// that hold hyphens or come from the reference go through roff() or paragraphs(); the literals
// around them are already markup and must not. Each macro has to begin a line, so the string
// before it must end with a newline.
std::string manualPage(const ProgramReference& p) {
    std::ostringstream out;
    // Upper case, as page titles are by custom: "cuebench-card" gives "CUEBENCH-CARD", whose
    // hyphen roff() escapes afterwards.
    const std::string title = [&] {
        std::string t;
        for (char c : p.name)
            t += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return t;
    }();
    // The empty third argument of .TH is the page's date.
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
        << ".PP\n"
        << "A file argument of " << roff("-") << " means standard output for " << roff("backup")
        << " and " << roff("export") << ", and standard input for " << roff("restore") << " and "
        << roff("import")
        << " (read whole into a private temporary file and checked before the "
           "first write; a terminal is refused). Every other file argument refuses "
        << roff("-") << "; a file of that name is " << roff("./-")
        << ". A value that begins "
           "with "
        << roff("-") << " (a title such as -Intro-) comes after " << roff("--")
        << ", which ends the options. A reader that closes standard output early ends the "
           "command quietly, with the status of SIGPIPE.\n"
        << ".PP\n"
        << roff("-q") << ", " << roff("--quiet")
        << " leaves out the progress line, even on a "
           "terminal; "
        << roff("-v") << ", " << roff("--verbose")
        << " shows the disk layer's "
           "diagnostic lines on standard error. Both may stand before or after the command.\n"
        << ".PP\n"
        << "Preset 0 is the blank canvas: the settings a preset starts from, kept in the "
           "superblock too. "
        << roff("set")
        << " changes it; the other commands take presets "
           "from 1. Every change is one step of the card's history, which "
        << roff("undo") << ", " << roff("redo") << " and " << roff("history")
        << " work on, as the editor's Undo, Redo and History do.\n"
        << ".SH COMMANDS\n";
    // Sections appear in the order in which the reference holds the commands.
    for (const CommandReference& c : p.commands)
        command(out, c);
    // The status text is plain text like a description, so it needs paragraphs() before it can
    // stand in the page.
    out << ".SH EXIT STATUS\n"
        << paragraphs(EXIT_STATUS_TEXT) << "\n"
        << ".SH ENVIRONMENT\n"
        << ".TP\n.B CUEBENCH_CARD_IMAGES\n"
        << "Card image files, separated by colons, that " << roff("list") << " (and the editor) "
        << "take instead of connected pedals.\n"
        << ".TP\n.B CUEBENCH_DIAGNOSTICS\n"
        << "When set, the disk layer's diagnostic lines go to standard error.\n"
        << ".TP\n.B XDG_DATA_HOME\n"
        << "Where the cards' histories are kept (default " << roff("~/.local/share")
        << "). Run "
           "through sudo, the history is the invoking user's ("
        << roff("SUDO_UID") << ").\n"
        << ".TP\n.B XDG_CACHE_HOME\n"
        << "Where the loop journal that keeps the editor's waveform overviews honest is kept "
           "(default "
        << roff("~/.cache") << ").\n"
        << ".TP\n.B TMPDIR\n"
        << "Where converted audio and standard input or output are held while a command runs "
           "(default "
        << roff("/tmp") << "); removed at its end.\n"
        << ".TP\n.B COLUMNS\n"
        << "The width that " << roff("--help")
        << " is wrapped to, when standard output is not "
           "a terminal.\n"
        << ".SH FILES\n"
        << ".TP\n.I $XDG_DATA_HOME/cuebench/history/\n"
        << "One folder per card, named after the card's identity: the steps " << roff("undo")
        << " and " << roff("redo")
        << " take back and make again, each with its snapshot in the "
           "backup format; removing the folder removes the steps it held. "
        << roff("history --limit") << " bounds it (2 GiB unless set).\n"
        << ".TP\n.I $XDG_CACHE_HOME/cuebench/overviews/\n"
        << "The editor's waveform overviews and the journal of loops written; may be deleted at "
           "any time.\n"
        << ".TP\n.I /usr/lib/cuebench/Sectorgate\n"
        << "The disk broker that only the editor starts, on Windows.\n"
        << ".TP\n.I /usr/lib/udev/rules.d/70-cuebench.rules\n"
        << "Gives the person at the seat read and write access to the pedal's disk (USB vendor "
           "id 03eb).\n"
        << ".SH BUGS\n"
        << "Report bugs at " << roff("https://cuebench.org/bugs/") << ", with the output of "
        << roff("cuebench-card --version") << " and of " << roff("cuebench-card check CARD")
        << ".\n"
        << ".SH SEE ALSO\n.BR cuebench (1)\n";
    return out.str();
}
