// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

// Warnings the model raises for the user (a failed commit). The editor routes them to its
// controller's message box, the command-line tool to standard error.
namespace ModelPopup {

using Sink = std::function<void(const std::string& title, const std::string& text)>;

// Replaces the receiver (the next failed write is shown again); an empty sink goes back to writing
// "title: text" to standard error.
void setSink(Sink sink);
void createPopup(const std::string& title, const std::string& text);
// A failed card write. A card that keeps failing while the user edits gives one popup for the
// whole burst: failures that follow the last one within two seconds are not shown again.
void failedWrite(const std::string& title, const std::string& text);
// The next failed write is shown whenever it comes.
void endBurst();

} // namespace ModelPopup
