// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "history/History.h"

#include <QString>
#include <cstdint>
#include <functional>

class Preset;

// The preset panel's changes as steps of the card's history: each names what it does the way
// the History window lists it, and runs its write only once the snapshot is kept (or the user
// chose to go on without). False when the write was not made: the panel then shows the model
// again.
namespace PresetSteps {

// A value typed or stepped in one of the panel's boxes ("Measures of Intro: 0 → 12"); the
// keystrokes of a run in the same box form one step.
bool setting(Preset& preset, const char* name, std::int64_t from, std::int64_t to,
             const std::function<void()>& write);
// "Erase Audio 3": the header alone changes.
bool erase(Preset& preset, const std::function<void()>& write);
// A file loaded into a loop, as the step the import records: the import keeps the loop's
// recorded audio too, once it knows how far its own words reach.
Change load(const Preset& preset, int loop, const QString& path);

} // namespace PresetSteps
