// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card check CARD: say, block by block and preset by preset, what on a card is sound.
#include "DiskIO/format/CardCheck.h"
#include "model/OutsideText.h"
#include "tools/CardTool.h"
#include "tools/CommandReference.h"
#include "tools/ToolHistory.h"

#include <iostream>

namespace {

// What the card's history knows of the card: a preset that an undo or redo stopped part way
// left holding a mixture of before and after reads as sound, block by block.
void haltedSteps(LooperDisk& card, CardCheck& result) {
    std::vector<StepInfo> steps;
    try {
        steps = openCardHistory(card)->steps();
    } catch (const std::exception&) {
        return; // no history, or none to be read: the card alone is the verdict
    }
    for (const StepInfo& s : steps) {
        if (!s.stoppedPartWay)
            continue;
        const std::string fault = "left half " + std::string(s.undone ? "redone" : "undone") +
                                  " by step " + std::to_string(s.id) + ", stopped part way; run " +
                                  (s.undone ? "redo" : "undo") + " again to finish it";
        for (std::size_t n = 0; n < result.presets.size(); ++n)
            if ((s.preset == WHOLE_CARD || s.preset == static_cast<int>(n)) && !result.presets[n])
                result.presets[n] = fault;
        if ((s.preset == GLOBAL_SETTINGS || s.preset == WHOLE_CARD) && !result.superBlock)
            result.superBlock = fault;
    }
}

void say(const std::string& what, const std::optional<std::string>& fault) {
    std::cout << what << ": " << (fault ? escapedText(*fault) : std::string("sound")) << "\n";
}

// Trouble before the card could be looked at is not a verdict on it.
void check(const std::string& cardPath) {
    std::unique_ptr<LooperDisk> card;
    CardCheck result;
    try {
        card = openCardToInspect(cardPath);
        result = checkCard(*card);
        haltedSteps(*card, result);
    } catch (const std::exception& e) {
        throw CardToolError(e.what(), EXIT_USAGE);
    }
    say("superblock", result.superBlock);
    say("slot table", result.slotTable);
    if (result.slotTable)
        std::cout << "presets: not checked, the slot table that places them is damaged\n";
    for (std::size_t n = 0; n < result.presets.size(); ++n)
        say("preset " + std::to_string(n), result.presets[n]);
    if (!result.sound())
        throw CardToolError(cardPath + " is damaged (see above)");
    std::cout << escapedText(cardPath) << ": every block and every preset is sound" << std::endl;
}

} // namespace

void addCheckCommand(CLI::App& app) {
    auto card = std::make_shared<std::string>();
    CLI::App* cmd = app.add_subcommand(
        "check", "Check every block of a card and every preset's placement; write nothing.");
    cmd->add_option("CARD", *card, "card device or image file")->required();
    setExamples(cmd, {{"cuebench-card check /dev/sdb",
                       "whether every block and preset of the pedal's card is sound (status 0)"}});
    cmd->callback([card] { check(*card); });
}
