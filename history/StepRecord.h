// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backup/BackupContent.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

// One step as its record file keeps it, beside its snapshots.
struct StepRecord {
    int id = 0;
    std::time_t time = 0;
    int preset = -1;
    std::string what;
    std::string setting;
    std::string from;
    std::string to;
    std::optional<int> loadsLoop;
    // The presets whose headers the step writes besides its own (Change::alsoPresets).
    std::vector<int> alsoPresets;
    // The write has not been finished: what it left behind is not known.
    bool unfinished = true;
    bool undone = false;
    // An undo was begun: its redo snapshot is kept and stays, should the undo be run again.
    bool undoing = false;
    // A redo was begun: the card may hold a mixture of what the undo left and what the redo
    // gives back, which running it again completes.
    bool redoing = false;
    // The order of the history's own changes, one count for the history: undo takes back the
    // step made or redone last (the largest doneAt), redo the step undone last (undoneAt).
    std::uint64_t doneAt = 0;
    // Its write failed part way and the card could not be put back then (it went away): its
    // snapshot is put back when the card is next opened.
    bool puttingBack = false;
    std::uint64_t undoneAt = 0;
    // The record could not be read (why, in `what`): listed, never undone or passed over.
    bool damaged = false;
    // The pieces, with their hashes, as they were before the step (what its snapshot holds
    // that the step changes) and as the step left them.
    std::vector<Member> before;
    std::vector<Member> after;
    // What an undo found on the card and kept for redo: the state redo gives back.
    std::vector<Member> undoneFrom;
    // What a redo found on the card as it began, while it runs.
    std::vector<Member> redoneFrom;

    // "Measures of Intro: 0 → 12" for a setting, else `what`.
    std::string describe() const;
};

// The record as JSON, and back; HistoryError when the text is not one.
std::string recordToJson(const StepRecord& record);
StepRecord recordFromJson(const std::string& text);

// The most a record file may hold: far above the pieces of a whole card's step.
inline constexpr std::size_t MAX_RECORD_BYTES = 4 << 20;
