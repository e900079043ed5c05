// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backup/PresetFile.h"

#include <string>

class LooperHW;
class Progress;

// A preset shared as a file ("Export Preset…", "Import Preset…", backup --slot and restore
// --slot --to): the model's side of backup/PresetFile.

// Writes preset `preset` of the card into `file`, reading only; BackupError or the card's
// error when it cannot.
void exportPreset(LooperHW& looper, int preset, const std::string& file, const std::string& tool,
                  Progress& progress);

// Why preset `from` of the checked file cannot go onto preset `to` of this card, as one
// sentence; empty when it can (every check of placePreset, on the card as it is now).
std::string importPresetRefusal(LooperHW& looper, const CheckedBackup& file, int from, int to);

// Whether preset `to` holds audio that an import would replace.
bool importPresetReplaces(const LooperHW& looper, int to);

// Puts preset `from` of the file onto preset `to`, in one step of `to`'s history named after
// the file (`shownName`), checked again under the card's lock before the first write, then
// read back. False when refused by the card's lock (edits().takeRefusal() says why) or when a
// write or the read-back failed (shown to the user; the card put back from the step's
// snapshot where there is one); std::invalid_argument with importPresetRefusal's text before
// anything is done. Interruption::Interrupted passes through, the step's snapshot kept.
bool importPreset(LooperHW& looper, const CheckedBackup& file, int from, int to,
                  const std::string& shownName, Progress& progress);
