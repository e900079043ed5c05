// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/Bytes.h"
#include "DiskIO/system/Progress.h"
#include "backup/CardBackup.h"

#include <string>
#include <vector>

class LooperDisk;

// One preset as a file of the backup format: the superblock and slot table it came with, its
// header and its recorded layers, as a backup keeps them. It goes onto any preset of any card
// whose slot can hold it: its header takes the target slot's place on the card, and its layers
// the places the target slot's layout gives them.

// Writes preset `preset` of the card into `file` (made beside its name, then renamed over it).
BackupManifest writePresetFile(LooperDisk& card, int preset, const std::string& file,
                               const std::string& tool, Progress& progress);

// A preset file (or any backup) read through and checked; BackupError naming what is wrong.
// A file of another card's size is taken: only the preset's own pieces are ever written.
CheckedBackup readPresetFile(const std::string& file, Progress& progress);

// Where preset `from` of a checked file goes on preset `to` of this card.
struct PresetPlacement {
    int from = 0;
    int to = 0;
    // The file's header with the target slot's `ThisAddress`, `MBLength` and `StartedAs`.
    Bytes header;
    struct Piece {
        Member source; // in the file
        Member target; // on the card: the same loop and layer of the target slot
    };
    std::vector<Piece> pieces;
};

// Every check before the first write: the file holds the preset, the target is a sound slot
// of the card (not the blank canvas), the header's layers laid out in the target slot lie
// inside it, each of the file's layers is where its header puts it and fits the target's
// layer, and no loop's Length reaches past its layer. BackupError otherwise, whose text reads
// after "Not restoring onto CARD: ".
PresetPlacement placePreset(LooperDisk& card, const CheckedBackup& file, int from, int to);

// Writes the placed preset: its audio, then its header; one flush at the end. Every write is
// whole sectors.
void writePlacedPreset(LooperDisk& card, const CheckedBackup& file,
                       const PresetPlacement& placement, Progress& progress);

// What of the placed preset the card does not hold, one line per piece; empty when it does.
std::vector<std::string> comparePlacedPreset(LooperDisk& card, const PresetPlacement& placement);
