// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/Confirm.h"

#include "model/OutsideText.h"
#include "tools/CardTool.h"

#include <iostream>
#include <unistd.h>

// Lets a command go on only after an exact "yes" or "y": the prompt goes to standard error,
// leaving standard output to results, and end of input counts as a refusal.
void confirmOnTerminal(const std::string& question, const std::string& noTerminal,
                       const std::string& refused) {
    if (::isatty(STDIN_FILENO) != 1)
        throw CardToolError(noTerminal);
    std::cerr << escapedLines(question) << " Type yes to go on: " << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    if (answer != "yes" && answer != "y")
        throw CardToolError(refused);
}
