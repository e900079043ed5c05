// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/AudioImport.h"
#include "audio/AudioPreset.h"
#include "audio/TransferReporter.h"

#include <string>

// Saves the base audio of loop 1 or 2 of the preset as a 24-bit stereo 44.1 kHz WAV file at
// `path`. The file appears there only once it is complete: a failed export leaves whatever was
// at `path` before, and the user is told why.
TransferOutcome saveAudioFromSlot(AudioPreset& preset, int loop, const std::string& path,
                                  TransferReporter& reporter);
