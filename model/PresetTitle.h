// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What a preset title may be, for every place that takes one (the panel's title, the command
// line): UTF-8 text without control characters, at most 16 bytes, as the slot header keeps it.
inline constexpr std::size_t TITLE_MAX_BYTES = 16;
// The blank canvas's title, which no one changes.
inline constexpr const char* BLANK_CANVAS_TITLE = "Blank Canvas";

// C0, DEL and C1: never part of a title, and escaped wherever outside text is shown.
bool isControlCharacter(char32_t c);
// Text as a message may show it: control characters as \xNN, bytes that are not UTF-8 as
// U+FFFD, so that no escape sequence or line break of a title reaches a terminal.
std::string withControlsEscaped(std::string_view text);
bool isValidUtf8(std::string_view text);

// The rule as one line: "at most 16 bytes of UTF-8 text without control characters".
std::string titleRule();
// Why the text cannot be a title, or empty when it can: "it is not UTF-8 text", "it holds a
// control character (...)". The length is told apart (titleLengthFault), since a user mends it
// by cutting.
std::string titleTextFault(std::string_view title);
// "A preset title holds at most 16 bytes, "…" has 17", or empty.
std::string titleLengthFault(std::string_view title);
// Either fault as one line naming the title (escaped), or empty: what every taker says.
std::string titleFault(std::string_view title);
// The title of the blank canvas is not the user's: the line that says so.
std::string blankCanvasTitleRefusal();
