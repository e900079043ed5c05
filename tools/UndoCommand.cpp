// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card undo CARD [STEP] and redo CARD: take a change back from the card's history, or
// make it again.
#include "model/StepWords.h"
#include "tools/CardTool.h"
#include "tools/CommandReference.h"
#include "tools/Confirm.h"
#include "tools/LineProgress.h"
#include "tools/ToolHistory.h"

#include <iostream>

namespace {

// Backs the two subcommands that walk a card's history backwards or forwards. Each registration
// function fills its own options and hands them to one runner, with a flag that tells redo from
// undo. The runner first asks the history what the step would do, puts any loss to the user, and
// then passes that same check to the editor that changes the card. Redo has no step argument, so
// its step stays empty.
struct UndoOptions {
    std::string card;
    std::optional<int> step;
    bool yes = false;
};

// Asks before a step is undone or redone over what changed since, unless --yes.
void confirmLoss(const UndoOptions& o, const UndoCheck& check, const std::string& verb) {
    // Past this test the list holds at least one piece, which the call to front() below relies on.
    if (check.wouldBeLost.empty() || o.yes)
        return;
    std::string lost;
    for (const std::string& piece : check.wouldBeLost)
        lost += "\n  " + piece;
    const std::string what = verb + " " + stepText(check.step);
    confirmOnTerminal(what + " on " + o.card + "?\nThe card changed since; this replaces:" + lost,
                      "Not going to " + what + ": the card changed since (" +
                          check.wouldBeLost.front() + "); add --yes to go on anyway",
                      "Nothing was changed");
}

void run(const UndoOptions& o, bool redo) {
    // Declared first because the editor and the history are both built on *card: locals are
    // destroyed in reverse order, so the card outlives them.
    auto card = openValidatedCard(o.card);
    CardEditor edits(*card, &toolEditHooks());
    edits.keepHistory(toolHistoryOptions());
    auto history = openCardHistory(*card);
    LineProgress progress;
    try {
        const UndoCheck check = redo ? history->checkRedo() : history->checkUndo(o.step);
        confirmLoss(o, check, redo ? "redo" : "undo");
        // Without --yes the edit gets AsChecked together with the very check the user was asked
        // about; only --yes passes Any.
        const LossAllowed allowed = o.yes ? LossAllowed::Any : LossAllowed::AsChecked;
        const StepInfo step =
            redo ? edits.redo(check, allowed, progress) : edits.undo(check, allowed, progress);
        std::cout << (redo ? "redid " : "undid ") << stepText(step) << std::endl;
        std::cout << "verified" << std::endl;
    } catch (const HistoryError& e) {
        throw CardToolError(e.what());
    } catch (const EditRefused& e) {
        refusedChange(e);
    }
}

} // namespace

void addUndoCommand(CLI::App& app) {
    // The callback keeps a copy of this pointer, so the options that CLI11 writes into still exist
    // when parsing happens, after this function has returned.
    auto o = std::make_shared<UndoOptions>();
    CLI::App* cmd = app.add_subcommand(
        "undo", "Take a change back: write what the card held before it, then read it back.");
    cmd->add_option("CARD", o->card, "card device or image file")->required();
    // Left out, the step stays empty and checkUndo() receives no number; zero and negative numbers
    // are refused while parsing.
    cmd->add_option("STEP", o->step,
                    "the step to undo, as history lists it (default: the newest); the later steps "
                    "over its preset are undone with it")
        ->check(CLI::PositiveNumber);
    cmd->add_flag("--yes", o->yes, "undo even what changed on the card since, without asking");
    setExamples(cmd,
                {{"cuebench-card undo /dev/sdb", "take back the newest change to the pedal's card"},
                 {"cuebench-card undo card.img 3 --yes",
                  "take back step 3 as history lists it, even over later changes"}});
    cmd->callback([o] { run(*o, false); });
}

void addRedoCommand(CLI::App& app) {
    auto o = std::make_shared<UndoOptions>();
    CLI::App* cmd =
        app.add_subcommand("redo", "Make the change undone last again, then read it back.");
    cmd->add_option("CARD", o->card, "card device or image file")->required();
    cmd->add_flag("--yes", o->yes, "redo even over what changed on the card since, without asking");
    setExamples(cmd, {{"cuebench-card redo /dev/sdb", "make the change undone last again"}});
    cmd->callback([o] { run(*o, true); });
}
