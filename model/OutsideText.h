// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text that came from a card, a backup, a file name or another program, made safe for a terminal
// (and shown as it is in a message box): control characters (C0, DEL and C1) as \xNN escapes,
// bytes that are not UTF-8 as U+FFFD, so no escape sequence or line break in a title, a
// manifest or a file name reaches the terminal.
std::string escapedText(std::string_view text);
// C0, DEL and C1: never part of a title, and escaped wherever outside text is shown.
bool isControlCharacter(char32_t c);
// The same for a text of several lines, such as a message with another program's output below
// it: the line breaks stay, every other control character is escaped. Every message that names
// a file or quotes another program goes out through one of the two.
std::string escapedLines(std::string_view text);
// Columns the text takes on a terminal (wide characters two, combining marks none).
std::size_t displayWidth(std::string_view text);
// The text padded with spaces to `columns` columns, and followed by one space at least.
std::string padded(std::string_view text, std::size_t columns);

// The text cut to at most `columns` columns of a terminal, at a character boundary.
std::string cutToWidth(std::string_view text, std::size_t columns);
