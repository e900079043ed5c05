// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// The program's own text as the terminal's locale can show it: under a locale that is not UTF-8
// (LANG=C) its arrows and ellipses become "->" and "...". Needs setlocale(LC_CTYPE, "") first.
std::string localeText(std::string text);
