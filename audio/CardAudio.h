// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rate of the audio on the card, in frames a second: imports are converted to it and
// exports are written at it.
inline constexpr int CARD_SAMPLE_RATE = 44100;
