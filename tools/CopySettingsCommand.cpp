// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card copy-settings CARD FROM TO: gives preset TO every setting and the title of
// preset FROM; its audio stays as it is.
#include "model/OutsideText.h"
#include "model/Preset.h"
#include "model/PresetCopy.h"
#include "tools/CardTool.h"
#include "tools/CommandReference.h"
#include "tools/ToolHistory.h"
#include "tools/ToolLooper.h"

#include <iostream>

namespace {

struct CopyOptions {
    std::string card;
    int from = 0;
    int to = 0;
    bool noHistory = false;
};

void copy(const CopyOptions& o) {
    ToolLooper looper(o.card);
    if (const std::string why = copySettingsRefusal(*looper, o.from, o.to); !why.empty())
        throw CardToolError(why);
    keepToolHistory(looper->edits(), o.noHistory);
    const SettingsCopied copied = copySettings(*looper, o.from, o.to);
    stopIfRefused(looper->edits());
    if (!copied.written || looper.modelWarnings > 0)
        throw CardToolError("The slot header could not be written");
    std::cout << "preset " << o.to << ": "
              << escapedText(looper->Presets[static_cast<std::size_t>(o.to)]->presetTitle)
              << std::endl;
    if (!copied.multiplierKept.empty())
        throw CardToolError(copied.multiplierKept + "; every other setting was copied",
                            EXIT_LEFT_OUT);
}

} // namespace

void addCopySettingsCommand(CLI::App& app) {
    auto o = std::make_shared<CopyOptions>();
    CLI::App* cmd = app.add_subcommand(
        "copy-settings", "Give a preset every setting and the title of another; its audio stays.");
    cmd->add_option("CARD", o->card, "card device or image file")->required();
    cmd->add_option("FROM", o->from, "the preset to copy, from 0 (the blank canvas)")->required();
    cmd->add_option("TO", o->to, "the preset that takes them, from 1")->required();
    setExamples(cmd, {{"cuebench-card copy-settings /dev/sdb 3 5",
                       "preset 5 takes the settings and title of preset 3"}});
    addNoHistoryFlag(cmd, o->noHistory);
    cmd->callback([o] { copy(*o); });
}
