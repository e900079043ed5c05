// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <string>
#include <vector>

class LooperHW;

// Why the window lets the user look, play, export and back up but change nothing: a card that
// can only be read, or one whose slot table is damaged. One line, shown under the header.
namespace EditingDisabled {

// Empty when the card may be edited.
QString line(const LooperHW& looper, const std::vector<std::string>& readOnlyCards);
// The card the line is about: its device or image.
QString card(const LooperHW& looper, const std::vector<std::string>& readOnlyCards);
// The card itself cannot be written (or the model was opened read-only): no restore, undo or
// redo either.
bool writeProtected(const LooperHW& looper, const std::vector<std::string>& readOnlyCards);

} // namespace EditingDisabled
