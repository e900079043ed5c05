// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card title CARD PRESET TEXT: names a preset, as the pedal stores it (at most 16
// bytes of UTF-8; an empty text gives back the default "Preset N").
#include "model/OutsideText.h"
#include "model/Preset.h"
#include "model/PresetTitle.h"
#include "tools/CardTool.h"
#include "tools/CommandReference.h"
#include "tools/ToolHistory.h"
#include "tools/ToolLooper.h"

#include <iostream>

namespace {

// Renames a preset. The text is checked before the card is opened, so a refused title leaves the
// card alone. A history step holding the old and new title is then begun, the model's setter does
// the change, and the step is finished. A failed write is noticed last, through the looper's count
// of warnings.
struct TitleOptions {
    std::string card;
    int preset = 0;
    std::string title;
    bool noHistory = false;
};

void title(const TitleOptions& o) {
    if (const std::string fault = titleFault(o.title); !fault.empty())
        throw CardToolError(fault);
    ToolLooper looper(o.card);
    Preset& preset = looper.preset(o.preset);
    keepToolHistory(looper->edits(), o.noHistory);
    const std::string title = preset.setPresetTitle(o.title);
    stopIfRefused(looper->edits());
    std::cout << "preset " << o.preset << ": " << escapedText(title) << std::endl;
    if (looper.modelWarnings > 0)
        throw CardToolError("The slot header could not be written");
}

} // namespace

void addTitleCommand(CLI::App& app) {
    auto o = std::make_shared<TitleOptions>();
    CLI::App* cmd = app.add_subcommand("title", "Give a preset a title of its own.");
    cmd->add_option("CARD", o->card, "card device or image file")->required();
    cmd->add_option("PRESET", o->preset, "preset number, from 1")->required();
    cmd->add_option("TEXT", o->title,
                    "the title, at most 16 bytes (empty: the default); one beginning with - comes "
                    "after -- (title card.img 1 -- -Intro-)")
        ->required();
    setExamples(cmd, {{"cuebench-card title /dev/sdb 3 \"Verse Groove\"",
                       "preset 3 of the pedal's card is called Verse Groove"},
                      {"cuebench-card title card.img 3 \"\"", "preset 3 back to its default title"},
                      {"cuebench-card title card.img 1 -- -Intro-",
                       "a title beginning with -, after --, which ends the options"}});
    addNoHistoryFlag(cmd, o->noHistory);
    cmd->callback([o] { title(*o); });
}
