// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card restore CARD FILE --slot N --to M: preset N of a preset file (or of any backup)
// onto preset M of any card whose slot can hold it, then read back.
#include "DiskIO/system/Interruption.h"
#include "model/OutsideText.h"
#include "model/Preset.h"
#include "model/PresetFileCopy.h"
#include "tools/CardTool.h"
#include "tools/Confirm.h"
#include "tools/FileArguments.h"
#include "tools/LineProgress.h"
#include "tools/ToolHistory.h"
#include "tools/ToolLooper.h"

#include <filesystem>
#include <iostream>
#include <optional>

// Puts one preset of a backup file onto a chosen preset of a card. The file is read and the card's
// refusal asked for before the user is questioned, and the import starts only after that. Success
// is printed only when the import reports done and the model has raised no warnings.
void restorePresetFile(const PresetRestore& o) {
    // Declared outside the branch so that the spool folder object lives until the import has
    // finished; it also marks later that the input was standard input.
    std::optional<SpoolFolder> spool;
    std::string path = o.file;
    std::string shown = o.file;
    if (isStandardStream(o.file)) {
        spool.emplace();
        path = spool->file("standard-input.tar.zst");
        spoolStandardInput(path, "a preset file");
        shown = "from standard input";
    }
    LineProgress progress;
    ToolLooper looper(o.card);
    std::optional<CheckedBackup> file;
    try {
        file = readPresetFile(path, progress);
    } catch (const Interruption::Interrupted&) {
        throw;
    } catch (const std::exception& e) {
        throw CardToolError(namedAsGiven(e.what(), path, shown));
    }
    if (const std::string why = importPresetRefusal(*looper, *file, o.slot, o.to); !why.empty())
        throw CardToolError("Not restoring onto " + o.card + ": " + why);
    // Without --yes the question is asked only if the import would replace recorded audio;
    // otherwise it goes ahead unasked.
    if (!o.yes && importPresetReplaces(*looper, o.to))
        confirmOnTerminal("Preset " + std::to_string(o.to) + " (" +
                              escapedText(looper.preset(o.to).presetTitle) +
                              ") holds recorded audio. Replace it with preset " +
                              std::to_string(o.slot) + " of " + shown + "?",
                          "Not replacing the recorded audio of preset " + std::to_string(o.to) +
                              " without a confirmation: there is no terminal to ask on; add --yes",
                          "Nothing was restored");
    keepToolHistory(looper->edits(), o.noHistory);
    // The source is named without its folders: /tmp/song7.tar.zst is passed as song7.tar.zst.
    const bool done = importPreset(
        *looper, *file, o.slot, o.to,
        spool ? "standard input" : std::filesystem::path(o.file).filename().string(), progress);
    // Comes before the result is judged, so that a refused edit is not reported with the general
    // message below.
    stopIfRefused(looper->edits());
    if (!done || looper.modelWarnings > 0)
        throw CardToolError(o.card + " does not hold preset " + std::to_string(o.slot) + " of " +
                            shown + " as preset " + std::to_string(o.to));
    std::cout << "preset " << o.to << ": " << escapedText(looper.preset(o.to).presetTitle)
              << std::endl
              << "verified" << std::endl;
}
