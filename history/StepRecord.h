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
    // The write has not been finished: what it left behind is not known.
    bool unfinished = true;
    bool undone = false;
    // An undo was begun: its redo snapshot is kept and stays, should the undo be run again.
    bool undoing = false;
    // Its write failed part way and the card could not be put back then (it went away): its
    // snapshot is put back when the card is next opened.
    bool puttingBack = false;
    // Undone steps are redone last undone first.
    std::uint64_t undoneAt = 0;
    // The pieces, with their hashes, as they were before the step (what its snapshot holds
    // that the step changes) and as the step left them.
    std::vector<Member> before;
    std::vector<Member> after;

    // "Measures of Intro: 0 → 12" for a setting, else `what`.
    std::string describe() const;
};

// The record as JSON, and back; HistoryError when the text is not one.
std::string recordToJson(const StepRecord& record);
StepRecord recordFromJson(const std::string& text);

// Writes a file whole or not at all: into a new file beside it, flushed to the disk, then put in
// its place. HistoryError naming the file and why.
void writeFileAtomically(const std::string& path, const std::string& text);
std::string readWholeFile(const std::string& path);
