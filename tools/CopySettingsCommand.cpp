// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card copy CARD FROM TO: gives preset TO the settings, the title and both loops of
// preset FROM; with --settings (and as copy-settings) the settings and title alone, its audio
// staying as it is.
#include "model/LoopCopy.h"
#include "model/OutsideText.h"
#include "model/Preset.h"
#include "model/PresetCopy.h"
#include "tools/CardTool.h"
#include "tools/CommandReference.h"
#include "tools/Confirm.h"
#include "tools/ToolHistory.h"
#include "tools/ToolLooper.h"

#include <iostream>

namespace {

// Defines two commands, copy-settings and copy, that share one options type and the helper that
// adds their CARD, FROM and TO. copy-settings leads to copySettingsOnly, while copy chooses
// between that and copyWhole by its --settings flag. Both routes open the card, check for a
// refusal, set up the history, write, and print the target preset. Only copyWhole asks for
// confirmation, since only it replaces audio.
struct CopyOptions {
    std::string card;
    int from = 0;
    int to = 0;
    bool settingsOnly = false;
    bool yes = false;
    bool noHistory = false;
};

// The preset number is the index itself, with no shift: preset 5 is Presets[5]. Both callers pass
// a target that their refusal check has already let through.
void printPreset(ToolLooper& looper, int n) {
    std::cout << "preset " << n << ": "
              << escapedText(looper->Presets[static_cast<std::size_t>(n)]->presetTitle)
              << std::endl;
}

void copySettingsOnly(const CopyOptions& o) {
    ToolLooper looper(o.card);
    if (const std::string why = copySettingsRefusal(*looper, o.from, o.to); !why.empty())
        throw CardToolError(why);
    keepToolHistory(looper->edits(), o.noHistory);
    const SettingsCopied copied = copySettings(*looper, o.from, o.to);
    stopIfRefused(looper->edits());
    if (!copied.written || looper.modelWarnings > 0)
        throw CardToolError("The slot header could not be written");
    printPreset(looper, o.to);
    // A partial success: the rest has been written and the preset line printed, but the command
    // still ends in an error. EXIT_LEFT_OUT sets it apart from the failures above, which pass no
    // code of their own.
    if (!copied.multiplierKept.empty())
        throw CardToolError(copied.multiplierKept + "; every other setting was copied",
                            EXIT_LEFT_OUT);
}

void copyWhole(const CopyOptions& o) {
    ToolLooper looper(o.card);
    if (const std::string why = presetCopyRefusal(*looper, o.from, o.to); !why.empty())
        throw CardToolError(why);
    // Only the target is examined, and with --yes not even that, as the test stops at the first
    // operand.
    if (!o.yes && presetCopyReplaces(*looper, o.to))
        confirmOnTerminal(
            "Preset " + std::to_string(o.to) + " (" + escapedText(looper.preset(o.to).presetTitle) +
                ") holds recorded audio. Replace it with preset " + std::to_string(o.from) + "?",
            "Not replacing the recorded audio of preset " + std::to_string(o.to) +
                " without a confirmation: there is no terminal to ask on; add --yes",
            "Nothing was copied");
    keepToolHistory(looper->edits(), o.noHistory);
    const bool copied = copyPreset(*looper, o.from, o.to);
    // Comes before the general check, so that an error thrown here is the one the user sees.
    stopIfRefused(looper->edits());
    if (!copied || looper.modelWarnings > 0)
        throw CardToolError("The preset could not be copied");
    printPreset(looper, o.to);
}

// The options added here refer to fields of *o, but this function's own pointer ends with the
// call. The caller must keep another, which it does by capturing it in the command's callback.
CLI::App* copyCommand(CLI::App& app, const char* name, const char* help,
                      std::shared_ptr<CopyOptions> o) {
    CLI::App* cmd = app.add_subcommand(name, help);
    cmd->add_option("CARD", o->card, "card device or image file")->required();
    cmd->add_option("FROM", o->from, "the preset to copy, from 0 (the blank canvas)")->required();
    cmd->add_option("TO", o->to, "the preset that takes them, from 1")->required();
    return cmd;
}

} // namespace

void addCopySettingsCommand(CLI::App& app) {
    auto o = std::make_shared<CopyOptions>();
    CLI::App* cmd = copyCommand(
        app, "copy-settings",
        "Give a preset every setting and the title of another; its audio stays (as copy "
        "--settings).",
        o);
    setExamples(cmd, {{"cuebench-card copy-settings /dev/sdb 3 5",
                       "preset 5 takes the settings and title of preset 3"}});
    addNoHistoryFlag(cmd, o->noHistory);
    cmd->callback([o] { copySettingsOnly(*o); });

    // A record of its own, so the two commands never write into each other's options.
    auto whole = std::make_shared<CopyOptions>();
    cmd = copyCommand(app, "copy",
                      "Give a preset the settings, the title and both loops of another, its "
                      "multiplier with them; the loops are copied word for word, without "
                      "conversion.",
                      whole);
    cmd->add_flag("--settings", whole->settingsOnly,
                  "the settings and the title alone; the target's audio stays");
    cmd->add_flag("--yes", whole->yes, "replace recorded audio without asking");
    setExamples(cmd, {{"cuebench-card copy /dev/sdb 3 5",
                       "preset 5 becomes a copy of preset 3, its loops with it"},
                      {"cuebench-card copy card.img 3 5 --settings",
                       "preset 5 takes the settings and title of preset 3 and keeps its audio"}});
    addNoHistoryFlag(cmd, whole->noHistory);
    cmd->callback([whole] {
        // With --settings the --yes flag changes nothing, because copySettingsOnly asks no
        // question.
        if (whole->settingsOnly)
            copySettingsOnly(*whole);
        else
            copyWhole(*whole);
    });
}
