// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class LooperHW;

// What the Pedal Settings window shows of the card, read-only: the firmware version, the
// card's size, the number of presets and the sizes of their slots, read from the card now.
namespace CardLayoutText {

QString describe(LooperHW& looper);

} // namespace CardLayoutText
