// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card check CARD [--json]: say, block by block and preset by preset, what on a card is
// sound.
#include "DiskIO/format/CardCheck.h"
#include "model/OutsideText.h"
#include "tools/CardTool.h"
#include "tools/CommandReference.h"
#include "tools/ToolHistory.h"

#include <iostream>
#include <nlohmann/json.hpp>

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

struct CheckOptions {
    std::string card;
    bool json = false;
};

// Preset 0 named for what it is wherever it is listed.
std::string presetName(std::size_t n) {
    return "preset " + std::to_string(n) + (n == 0 ? " (blank canvas)" : "");
}

void say(const std::string& what, const std::optional<std::string>& fault) {
    std::cout << what << ": " << (fault ? escapedText(*fault) : std::string("sound")) << "\n";
}

void printText(const std::string& cardPath, const CardCheck& result) {
    say("superblock", result.superBlock);
    say("slot table", result.slotTable);
    if (result.slotTable)
        std::cout << "presets: not checked, the slot table that places them is damaged\n";
    for (std::size_t n = 0; n < result.presets.size(); ++n)
        say(presetName(n), result.presets[n]);
    if (result.sound())
        std::cout << escapedText(cardPath) << ": every block and every preset is sound"
                  << std::endl;
}

nlohmann::ordered_json verdict(const std::optional<std::string>& fault) {
    return {{"sound", !fault}, {"fault", fault ? nlohmann::ordered_json(*fault) : nullptr}};
}

void printJson(const std::string& cardPath, const CardCheck& result) {
    nlohmann::ordered_json out{{"card", cardPath},
                               {"sound", result.sound()},
                               {"superblock", verdict(result.superBlock)},
                               {"slot_table", verdict(result.slotTable)},
                               {"presets", nlohmann::ordered_json::array()}};
    for (std::size_t n = 0; n < result.presets.size(); ++n) {
        nlohmann::ordered_json preset{{"preset", n}};
        preset.update(verdict(result.presets[n]));
        out["presets"].push_back(preset);
    }
    std::cout << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
}

// Trouble before the card could be looked at is not a verdict on it.
void check(const CheckOptions& o) {
    std::unique_ptr<LooperDisk> card;
    CardCheck result;
    try {
        card = openCardToInspect(o.card);
        result = checkCard(*card);
        haltedSteps(*card, result);
    } catch (const std::exception& e) {
        throw CardToolError(e.what(), EXIT_USAGE);
    }
    if (o.json)
        printJson(o.card, result);
    else
        printText(o.card, result);
    if (!result.sound())
        throw CardToolError(o.card + " is damaged (see above)");
}

} // namespace

void addCheckCommand(CLI::App& app) {
    auto o = std::make_shared<CheckOptions>();
    CLI::App* cmd = app.add_subcommand(
        "check", "Check every block of a card and every preset's placement; write nothing.\n\n"
                 "With --json: an object with card (the path), sound (true when everything is), "
                 "superblock, slot_table and presets (one object per preset, the blank canvas "
                 "first, each with preset, its number; an empty array when the slot table is "
                 "damaged). Each verdict holds sound and fault (what is wrong, or null).");
    cmd->add_option("CARD", o->card, "card device or image file")->required();
    cmd->add_flag("--json", o->json, "print JSON");
    setExamples(cmd, {{"cuebench-card check /dev/sdb",
                       "whether every block and preset of the pedal's card is sound (status 0)"},
                      {"cuebench-card check card.img --json | jq '.presets[] | select(.sound | "
                       "not) | .preset'",
                       "the numbers of the damaged presets, for a script"}});
    cmd->callback([o] { check(*o); });
}
