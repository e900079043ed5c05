// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card move CARD FROM TO and swap CARD A B: put the presets in another order. Only the
// slot table changes; every preset keeps its settings and audio, and the blank canvas its
// place.
#include "model/OutsideText.h"
#include "model/Preset.h"
#include "model/PresetOrder.h"
#include "tools/CardTool.h"
#include "tools/CommandReference.h"
#include "tools/ToolHistory.h"
#include "tools/ToolLooper.h"

#include <iostream>
#include <stdexcept>

namespace {

// Defines move and swap, which take the same arguments and share one routine, reorder(), told by a
// flag which of the two to do. Parsing fills a shared options object, and the command's callback
// then reads it.
struct OrderOptions {
    std::string card;
    int a = 0;
    int b = 0;
    bool noHistory = false;
};

void reorder(const OrderOptions& o, bool swap) {
    ToolLooper looper(o.card);
    // Asked before anything else is done, so refused numbers leave the order as it was.
    if (const std::string why = reorderRefusal(*looper, o.a, o.b); !why.empty())
        throw CardToolError(why);
    // Set before the reordering, so that the choice about history is in place when the edit is
    // made.
    keepToolHistory(looper->edits(), o.noHistory);
    const bool done = swap ? swapPresets(*looper, o.a, o.b) : movePreset(*looper, o.a, o.b);
    // Comes before the test of done, so that a refused edit is not reported as a failed write.
    stopIfRefused(looper->edits());
    if (!done)
        throw CardToolError("The slot table could not be written");
    // Read after the change: for "move 7 3" this prints the former preset 6 as 7, then the former
    // 7 as 3.
    for (int n : {o.a, o.b})
        std::cout << "preset " << n << ": "
                  << escapedText(looper->Presets[static_cast<std::size_t>(n)]->presetTitle)
                  << std::endl;
}

CLI::App* orderCommand(CLI::App& app, const char* name, const char* help, const char* first,
                       const char* second, std::shared_ptr<OrderOptions> o) {
    CLI::App* cmd = app.add_subcommand(name, help);
    // The option keeps a reference into *o, so the object must live until parsing is over. Names
    // without dashes make the arguments positional, taken in the order they are added.
    cmd->add_option("CARD", o->card, "card device or image file")->required();
    cmd->add_option(first, o->a, "preset number, from 1")->required();
    cmd->add_option(second, o->b, "preset number, from 1")->required();
    addNoHistoryFlag(cmd, o->noHistory);
    return cmd;
}

} // namespace

void addOrderCommands(CLI::App& app) {
    auto move = std::make_shared<OrderOptions>();
    CLI::App* cmd = orderCommand(app, "move",
                                 "Move a preset to another place; the presets between shift by "
                                 "one. Its settings and audio go with it.",
                                 "FROM", "TO", move);
    setExamples(cmd, {{"cuebench-card move /dev/sdb 7 3",
                       "song 7 becomes preset 3; presets 3 to 6 become 4 to 7"}});
    // The captured pointer keeps the options alive after this function returns.
    cmd->callback([move] { reorder(*move, false); });

    auto swap = std::make_shared<OrderOptions>();
    cmd = orderCommand(app, "swap", "Exchange two presets, their settings and audio with them.",
                       "A", "B", swap);
    setExamples(cmd, {{"cuebench-card swap card.img 1 3", "presets 1 and 3 change places"}});
    cmd->callback([swap] { reorder(*swap, true); });
}
