// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text that came from a card or a backup, made safe for a terminal: control characters (C0,
// DEL and C1) as \xNN escapes, bytes that are not UTF-8 as U+FFFD, so no escape sequence or line
// break in a title or a manifest reaches the terminal.
std::string escapedText(std::string_view text);
// Columns the text takes on a terminal (wide characters two, combining marks none).
std::size_t displayWidth(std::string_view text);
// The text padded with spaces to `columns` columns, and followed by one space at least.
std::string padded(std::string_view text, std::size_t columns);

// The text cut to at most `columns` columns of a terminal, at a character boundary.
std::string cutToWidth(std::string_view text, std::size_t columns);
