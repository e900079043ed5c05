// SPDX-License-Identifier: GPL-3.0-or-later
// bash and zsh completion scripts, made from the command definitions.
#include "tools/CommandReference.h"

#include <sstream>

namespace {

// The function name a shell allows: "cuebench-card" -> "_cuebench_card".
std::string functionName(const std::string& program) {
    std::string name = "_";
    for (char c : program)
        name += c == '-' ? '_' : c;
    return name;
}

// Joins with single spaces and none at the ends; an empty list gives an empty string. The bash
// script's search for whole option names relies on this form.
std::string words(const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& w : list)
        text += (text.empty() ? "" : " ") + w;
    return text;
}

// A description's first sentence on one line, made safe inside single quotes and zsh's
// brackets.
std::string shortDescription(const std::string& text) {
    std::string line;
    for (char c : text)
        line += c == '\n' ? ' ' : c;
    // Newlines are spaces by now, so a full stop at the end of a line also ends the sentence.
    // Without a match, find returns npos and the whole text is kept.
    line = line.substr(0, line.find(". "));
    // A description of one sentence still has its full stop: "Give a preset a title of its own."
    // loses it here.
    if (!line.empty() && line.back() == '.')
        line.pop_back();
    std::string out;
    // A single quote closes the quoted string, adds an escaped quote and opens the string again.
    // Square brackets become round ones because _arguments uses them to delimit an option's
    // description.
    for (char c : line) {
        if (c == '\'')
            out += "'\\''";
        else if (c == '[')
            out += '(';
        else if (c == ']')
            out += ')';
        else
            out += c;
    }
    return out;
}

} // namespace

std::string bashCompletion(const ProgramReference& p) {
    std::vector<std::string> names;
    for (const CommandReference& c : p.commands)
        names.push_back(c.name);
    const std::string function = functionName(p.name);
    std::ostringstream out;
    out << "# bash completion for " << p.name << "\n"
        << function << "() {\n"
        << "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        << "    local command=\"\" options=\"\" valued=\"\" i\n"
        << "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        << "        case ${COMP_WORDS[i]} in\n"
        << "        -*) ;;\n"
        << "        *) command=${COMP_WORDS[i]}; break ;;\n"
        << "        esac\n"
        << "    done\n"
        << "    if [[ -z $command ]]; then\n"
        << "        COMPREPLY=($(compgen -W \"" << words(names)
        << " --help --version\" -- \"$cur\"))\n"
        << "        return\n"
        << "    fi\n"
        << "    case $command in\n";
    for (const CommandReference& c : p.commands) {
        std::vector<std::string> options, valued;
        for (const OptionReference& o : c.options) {
            if (o.positional)
                continue;
            options.insert(options.end(), o.names.begin(), o.names.end());
            if (!o.value.empty())
                valued.insert(valued.end(), o.names.begin(), o.names.end());
        }
        out << "    " << c.name << ") options=\"" << words(options) << "\" valued=\""
            << words(valued) << "\" ;;\n";
    }
    out << "    esac\n"
        << "    # The words an option's value may be.\n"
        << "    local values=\"\"\n"
        << "    case $command:$prev in\n";
    for (const CommandReference& c : p.commands)
        for (const OptionReference& o : c.options)
            if (!o.values.empty())
                for (const std::string& name : o.names)
                    out << "    " << c.name << ":" << name << ") values=\"" << words(o.values)
                        << "\" ;;\n";
    out << "    esac\n"
        << "    if [[ -n $values ]]; then\n"
        << "        COMPREPLY=($(compgen -W \"$values\" -- \"$cur\"))\n"
        << "        return\n"
        << "    fi\n"
        << "    # An option's value (a number, a size) is the user's to type.\n"
        << "    if [[ -n $valued && \" $valued \" == *\" $prev \"* ]]; then\n"
        << "        COMPREPLY=()\n"
        << "    elif [[ $cur == -* ]]; then\n"
        << "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
        << "    else\n"
        << "        compopt -o filenames 2>/dev/null\n"
        << "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
        << "    fi\n"
        << "}\n"
        << "complete -F " << function << " " << p.name << "\n";
    return out.str();
}

std::string zshCompletion(const ProgramReference& p) {
    const std::string function = functionName(p.name);
    std::ostringstream out;
    out << "#compdef " << p.name << "\n"
        << "# zsh completion for " << p.name << "\n"
        << function << "() {\n"
        << "    local -a commands\n"
        << "    commands=(\n";
    for (const CommandReference& c : p.commands)
        out << "        '" << c.name << ":" << shortDescription(c.description) << "'\n";
    out << "    )\n"
        << "    if (( CURRENT == 2 )); then\n"
        << "        _describe -t commands '" << p.name << " command' commands\n"
        << "        return\n"
        << "    fi\n"
        << "    local command=${words[2]}\n"
        << "    shift words\n"
        << "    (( CURRENT-- ))\n"
        << "    case $command in\n";
    for (const CommandReference& c : p.commands) {
        out << "    " << c.name << ")\n        _arguments";
        int position = 0;
        for (const OptionReference& o : c.options) {
            const std::string description = shortDescription(o.description);
            if (o.positional) {
                out << " \\\n            '" << ++position << ":" << o.value << ":_files'";
                continue;
            }
            const std::string value = o.value.empty() ? ""
                                      : o.values.empty()
                                          ? ":" + o.value + ": "
                                          : ":" + o.value + ":(" + words(o.values) + ")";
            if (o.names.size() == 1) {
                out << " \\\n            '" << o.names[0] << "[" << description << "]" << value
                    << "'";
            } else {
                out << " \\\n            '(" << words(o.names) << ")'{";
                for (std::size_t i = 0; i < o.names.size(); ++i)
                    out << (i ? "," : "") << o.names[i];
                out << "}'[" << description << "]" << value << "'";
            }
        }
        out << "\n        ;;\n";
    }
    out << "    esac\n"
        << "}\n"
        << function << " \"$@\"\n";
    return out.str();
}
