// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backup/BackupContent.h"

#include <optional>
#include <string>
#include <vector>

class LooperDisk;

// The pieces of a card a step changes, compared by their SHA-256.

// The pieces of a snapshot that belong to a step's target: a preset's header and layers (and
// the superblock for the blank canvas, which mirrors it there), the superblock alone for the
// global settings, everything for the whole card.
std::vector<Member> piecesOfTarget(const std::vector<Member>& pieces, int target);

// The same pieces with the hashes of what the card holds now.
std::vector<Member> hashedOnCard(LooperDisk& card, std::vector<Member> pieces);

// One line for each piece the card no longer holds as listed ("the settings of preset 3").
std::vector<std::string> changedPieces(LooperDisk& card, const std::vector<Member>& pieces);

// The same for an undo or redo that was begun and stopped part way: it was writing `to` over
// `from` (what the card held when it began), audio first, each header last. A piece that
// holds either is its own work, and so is the audio of a preset whose header still holds
// `from` (its writing was stopped inside it); only what holds neither was changed by another.
std::vector<std::string> changedSinceBegun(LooperDisk& card, const std::vector<Member>& from,
                                           const std::vector<Member>& to);

// The header of a preset, and the superblock for the blank canvas or the global settings.
std::vector<Member> blocksOfTarget(LooperDisk& card, int target);

// Where a load into `loop` writes and what it overwrites that could still be wanted: the base
// layer the header names (layer 1 when it names none), as far as the header's Length reaches,
// recorded or erased. Nothing for an empty loop or a slot that does not fit its table entry
// (which no load writes either).
// With `words`, at least as far as they reach.
std::optional<Member> loadedLayer(LooperDisk& card, int preset, int loop, std::uint64_t words = 0);

// Pieces of both lists, one per layer: the larger where both have it.
std::vector<Member> unitedLayers(const std::vector<Member>& a, const std::vector<Member>& b);
