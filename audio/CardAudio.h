// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rate of the audio on the card (CARD_SAMPLE_RATE): imports are converted to it and exports
// are written at it.
#include "DiskIO/format/LooperFormatConstants.h"
