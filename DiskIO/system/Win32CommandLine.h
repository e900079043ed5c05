// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// Windows builds only: text handed to the wide-character system calls.
std::wstring widenUtf8(const std::string& text);
// One argument quoted the way the C runtime splits a command line again.
std::wstring quotedArgument(const std::wstring& argument);
// Each argument quoted the way the C runtime splits a command line again, joined by blanks.
std::wstring quotedArguments(const std::vector<std::string>& arguments);
