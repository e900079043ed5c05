// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <string>

class Preset;
struct ChangeOutcome;

// The preset panel's changes, each named the way the History window lists it. False when the
// write was not made: the panel then shows the model again.
namespace PresetSteps {

// A value typed or stepped in one of the panel's boxes ("Measures: 0 → 12"); the
// keystrokes of a run in the same box form one step.
bool setting(Preset& preset, const char* name, std::int64_t from, std::int64_t to,
             const std::function<void()>& write);
// A title typed on the panel, as one step; an empty one gives back the default title. False
// when it was not written (the model then holds the card's title).
bool title(Preset& preset, const std::string& text);
// Says why a change the window offered was refused by the card's state, if it was.
void tellRefused(const ChangeOutcome& outcome);
// The name of a file loaded into a loop, as its step: "Load take.wav into loop 1".
std::string load(int loop, const QString& path);

} // namespace PresetSteps
