// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// Asks a yes-or-no question on the terminal; CardToolError `refused` unless the answer is yes.
// Without a terminal to ask on, CardToolError `noTerminal` (the command's --yes says yes).
void confirmOnTerminal(const std::string& question, const std::string& noTerminal,
                       const std::string& refused);
