#pragma once

#include <functional>
#include <string>

// Warnings the model raises for the user (a failed commit). The editor routes them to its
// controller's message box, the command-line tool to standard error.
namespace ModelPopup {

using Sink = std::function<void(const std::string& title, const std::string& text)>;

// Replaces the receiver; an empty sink goes back to writing "title: text" to standard error.
void setSink(Sink sink);
void createPopup(const std::string& title, const std::string& text);

} // namespace ModelPopup
