// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

class UserMessages;

// Warnings the model raises for the user (a failed commit), told through the program's
// messages: the editor's message boxes, the command-line tool's standard error.
namespace ModelPopup {

// Replaces the receiver (the next failed write is shown again); none goes back to writing
// "title: text" to standard error. The caller keeps it alive while set.
void setMessages(UserMessages* messages);
void createPopup(const std::string& title, const std::string& text);
// A failed card write. A card that keeps failing while the user edits gives one popup for the
// whole burst: failures that follow the last one within two seconds are not shown again.
void failedWrite(const std::string& title, const std::string& text);
// The next failed write is shown whenever it comes.
void endBurst();

} // namespace ModelPopup
