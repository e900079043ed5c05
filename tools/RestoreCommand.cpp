// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card restore CARD FILE [--slot N] [--yes]: put a backup back onto a card of the same
// layout, then read it back and compare.
#include "DiskIO/system/Interruption.h"
#include "backup/CardBackup.h"
#include "history/RestoreChange.h"
#include "model/OutsideText.h"
#include "tools/CardTool.h"
#include "tools/CommandReference.h"
#include "tools/Confirm.h"
#include "tools/FileArguments.h"
#include "tools/LineProgress.h"
#include "tools/ToolHistory.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <tuple>
#include <unistd.h>

namespace {

struct RestoreOptions {
    std::string file;
    std::string card;
    std::optional<int> slot;
    std::optional<int> to;
    bool yes = false;
    bool noHistory = false;
};

// Asked on the terminal; without one the user must have said --yes.
void confirm(const RestoreOptions& o, const CheckedBackup& backup) {
    if (o.yes)
        return;
    const std::string what =
        o.slot ? "preset " + std::to_string(*o.slot) + " (its settings and loops)"
               : "everything the pedal keeps (every preset, every loop, the global settings)";
    // The creation text comes out of the backup file, so it is escaped before it reaches the
    // terminal.
    confirmOnTerminal("Restore the backup " + o.file + " (made " +
                          escapedText(backup.manifest.created) + ") onto " + o.card +
                          "?\nThis replaces " + what + " on " + o.card + ".",
                      "Not restoring onto " + o.card +
                          " without a confirmation: there is no terminal to ask on; add --yes",
                      "Nothing was restored");
}

// The backup checked whole; its messages name it as the user knows it (standard input rather
// than the private file it was read into).
CheckedBackup checkedBackup(const std::string& path, const std::string& shown, Progress& progress,
                            std::uint64_t cardBytes) {
    try {
        return checkBackup(path, progress, cardBytes);
    } catch (const Interruption::Interrupted&) {
        throw;
    } catch (const std::exception& e) {
        throw CardToolError(namedAsGiven(e.what(), path, shown));
    }
}

void restore(const RestoreOptions& given) {
    RestoreOptions o = given;
    // A backup on standard input is read whole into a private file first: it is checked to its
    // end before the first write, and restore reads it again.
    std::optional<SpoolFolder> spool;
    std::string path = o.file;
    if (isStandardStream(o.file)) {
        spool.emplace();
        path = spool->file("standard-input.tar.zst");
        spoolStandardInput(path, "a backup");
        o.file = "from standard input";
    }
    LineProgress progress;
    auto card = openValidatedCard(o.card);
    const CheckedBackup backup =
        checkedBackup(path, spool ? o.file : path, progress, card->OurDisk().getSize());
    const RestoreScope scope{o.slot};
    try {
        checkTarget(*card, backup, scope);
    } catch (const BackupError& e) {
        throw CardToolError("Not restoring onto " + o.card + ": " + e.what());
    }
    confirm(o, backup);
    CardEditor edits(*card, &toolEditHooks());
    keepToolHistory(edits, o.noHistory);
    std::vector<std::string> differences;
    try {
        CardEdit edit(edits, restoreChange(backup.manifest, o.slot, o.file));
        edit.beforeWrite();
        restoreBackup(*card, backup, scope, progress);
        // Read back before the step is recorded, which takes its state from this reading.
        std::vector<Member> hashed;
        differences = compareCard(*card, backup, scope, progress, &hashed);
        edits.readBack(std::move(hashed));
    } catch (const EditRefused& e) {
        refusedChange(e);
    }
    if (!differences.empty()) {
        for (const std::string& difference : differences)
            std::cout << escapedText(difference) << std::endl;
        throw CardToolError(o.card + " does not read back as the backup");
    }
    std::cout << "verified" << std::endl;
}

} // namespace

void addRestoreCommand(CLI::App& app) {
    auto o = std::make_shared<RestoreOptions>();
    CLI::App* cmd = app.add_subcommand(
        "restore", "Put a backup back onto a card of the same layout, then read it back.");
    cmd->add_option("CARD", o->card, "card device or image file")->required();
    cmd->add_option("FILE", o->file, "the backup file, or - for standard input")->required();
    cmd->add_option("--slot", o->slot, "restore only this preset (its header and its audio)")
        ->check(CLI::Range(0, SLOT_TABLE_ENTRIES - 1));
    cmd->add_option("--to", o->to,
                    "put preset --slot of the file onto this preset instead, on any card whose "
                    "slot can hold it (a file of backup --slot)")
        ->check(CLI::Range(1, SLOT_TABLE_ENTRIES - 1))
        ->needs("--slot");
    cmd->add_flag("--yes", o->yes, "do not ask for a confirmation");
    setExamples(cmd, {{"cuebench-card restore /dev/sdb pedal.tar.zst",
                       "the whole backup back onto the pedal's card, after asking"},
                      {"cuebench-card restore card.img pedal.tar.zst --slot 3 --yes",
                       "only preset 3 (its settings and loops), without asking"},
                      {"ssh host 'cat pedal.tar.zst' | cuebench-card restore card.img - --yes",
                       "a backup read from standard input (--yes: the terminal is not there)"},
                      {"cuebench-card restore /dev/sdb song7.tar.zst --slot 7 --to 3",
                       "preset 7 of the file becomes preset 3 of the pedal's card"}});
    addNoHistoryFlag(cmd, o->noHistory);
    cmd->callback([o] {
        // FILE CARD, the order of earlier versions, is still taken.
        std::tie(o->card, o->file) = cardThenBackup(o->card, o->file);
        if (o->to)
            restorePresetFile({o->card, o->file, *o->slot, *o->to, o->yes, o->noHistory});
        else
            restore(*o);
    });
}
