// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card copy-loop CARD PRESET LOOP TO_PRESET TO_LOOP [--move]: a loop's audio copied
// word for word into another loop's first layer, without conversion; --move empties the source.
#include "model/LoopCopy.h"
#include "model/OutsideText.h"
#include "model/Preset.h"
#include "tools/CardTool.h"
#include "tools/CommandReference.h"
#include "tools/Confirm.h"
#include "tools/ToolHistory.h"
#include "tools/ToolLooper.h"

#include <iostream>

namespace {

// Defines the copy-loop command and carries it out. The parser fills one shared options record,
// which the callback hands to copyLoopCommand. That function opens the card, turns down an
// impossible request, asks before recorded audio is replaced, and only then copies. Each failure
// leaves as a CardToolError, so the closing line on standard output appears only after a copy that
// went through.
struct CopyLoopOptions {
    std::string card;
    int from = 0;
    int fromLoop = 0;
    int to = 0;
    int toLoop = 0;
    bool move = false;
    bool yes = false;
    bool noHistory = false;
};

void copyLoopCommand(const CopyLoopOptions& o) {
    ToolLooper looper(o.card);
    // An empty string means the copy may go ahead. This comes before the question, so nobody is
    // asked to confirm a copy that would then be turned down.
    if (const std::string why =
            loopCopyRefusal(*looper, o.from, o.fromLoop, o.to, o.toLoop, o.move);
        !why.empty())
        throw CardToolError(why);
    if (!o.yes && loopCopyReplaces(*looper, o.to, o.toLoop))
        confirmOnTerminal("Loop " + std::to_string(o.toLoop) + " of " +
                              escapedText(looper.preset(o.to).presetTitle) +
                              " holds recorded audio. Replace it?",
                          "Not replacing loop " + std::to_string(o.toLoop) + " of preset " +
                              std::to_string(o.to) +
                              " without a confirmation: there is no terminal to ask on; add --yes",
                          "Nothing was copied");
    keepToolHistory(looper->edits(), o.noHistory);
    const bool copied = copyLoop(*looper, o.from, o.fromLoop, o.to, o.toLoop, o.move);
    // Runs ahead of the general check below, so an error it throws is not hidden behind "The loop
    // could not be copied".
    stopIfRefused(looper->edits());
    // A model warning counts as failure even when copyLoop returned true.
    if (!copied || looper.modelWarnings > 0)
        throw CardToolError(o.move ? "The loop could not be moved"
                                   : "The loop could not be copied");
    std::cout << "preset " << o.to << " loop " << o.toLoop << ": "
              << escapedText(looper.preset(o.to).presetTitle) << std::endl;
}

} // namespace

void addCopyLoopCommand(CLI::App& app) {
    // CLI11 writes into these fields while parsing, after this function has returned; the
    // callback's copy of the pointer keeps them alive until then.
    auto o = std::make_shared<CopyLoopOptions>();
    CLI::App* cmd = app.add_subcommand(
        "copy-loop", "Copy a loop's audio word for word into a loop of another preset (or the "
                     "other loop of its own), without conversion, if it fits there.");
    // Positionals are filled in the order they are added here: "/dev/sdb 7 1 3 1" gives from 7,
    // fromLoop 1, to 3 and toLoop 1.
    cmd->add_option("CARD", o->card, "card device or image file")->required();
    cmd->add_option("PRESET", o->from, "the preset whose loop is copied, from 1")->required();
    cmd->add_option("LOOP", o->fromLoop, "its loop, 1 or 2")->required();
    cmd->add_option("TO_PRESET", o->to, "the preset that takes it, from 1")->required();
    cmd->add_option("TO_LOOP", o->toLoop, "the loop that takes it, 1 or 2")->required();
    cmd->add_flag("--move", o->move, "leave the source loop empty, as an erase does");
    cmd->add_flag("--yes", o->yes, "replace a recorded loop without asking");
    addNoHistoryFlag(cmd, o->noHistory);
    setExamples(cmd, {{"cuebench-card copy-loop /dev/sdb 7 1 3 1",
                       "loop 1 of preset 3 becomes a copy of loop 1 of preset 7"},
                      {"cuebench-card copy-loop card.img 2 1 2 2 --move --yes",
                       "preset 2's loop 1 moves to its loop 2, replacing what loop 2 held"}});
    cmd->callback([o] { copyLoopCommand(*o); });
}
