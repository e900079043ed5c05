// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card export CARD PRESET LOOP OUT.wav (or - for standard output) and export-all CARD
// DIR: save loops as 24-bit stereo WAV files, as the editor's save buttons do.
#include "DiskIO/device/CardOverwrite.h"
#include "DiskIO/system/Interruption.h"
#include "audio/AudioExport.h"
#include "audio/LoopFiles.h"
#include "audio/PresetAudio.h"
#include "audio/TransferReporter.h"
#include "model/OutsideText.h"
#include "model/Preset.h"
#include "tools/CardTool.h"
#include "tools/CommandReference.h"
#include "tools/FileArguments.h"
#include "tools/LineProgress.h"
#include "tools/TerminalMessages.h"
#include "tools/ToolLooper.h"

#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <unistd.h>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace fs = std::filesystem;

namespace {

// Saves loops from a card opened read-only, one at a time with export or all recorded ones with
// export-all. Both go through saveFile, which runs the audio export and turns any outcome but Done
// into a CardToolError. exportLoop writes to a named file or, by way of a temporary one, to
// standard output; exportAll checks its whole list of files before writing. Summaries go to
// standard output unless the audio itself goes there.
struct ExportOptions {
    std::string card;
    int preset = 0;
    int loop = 0;
    std::string out;
    bool force = false;
};

// Takes no force argument on purpose of its callers' checks: --force reaches refuseToReplace alone
// and cannot lift this refusal.
void refuseTheCard(const std::string& path, const std::string& card) {
    if (auto refusal = cardOverwriteRefusal(path, card))
        throw CardToolError(*refusal);
}

std::string notSaved(const Preset& preset, int loop) {
    return "Loop " + std::to_string(loop) + " of preset " + std::to_string(preset.presetNum) +
           " was not saved";
}

// Writes the file, or throws one line with the reason the export gave.
void saveFile(Preset& preset, int loop, const std::string& path) {
    // The reporter is built on line and messages, so they are declared before it and, by C++
    // rules, destroyed after it.
    LineProgress line(LineProgress::Title::Shown);
    TerminalMessages messages(TerminalMessages::Warnings::Kept);
    TransferReporter reporter(line, messages);
    PresetAudio audio(preset);
    // The messages gathered during the export are joined to the "was not saved" line, so the
    // reason travels in the exception.
    if (saveAudioFromSlot(audio, loop, path, reporter) != TransferOutcome::Done)
        throw CardToolError(messages.withWarnings(notSaved(preset, loop)));
}

std::string saved(const Preset& preset, int loop, const std::string& where) {
    return "preset " + std::to_string(preset.presetNum) + " (" + escapedText(preset.presetTitle) +
           "), loop " + std::to_string(loop) + " -> " + escapedText(where);
}

void save(Preset& preset, int loop, const std::string& path) {
    saveFile(preset, loop, path);
    std::cout << saved(preset, loop, path) << std::endl;
}

// The file is made whole in a private folder first (the export seeks back to its header), then
// copied to standard output; the summary goes to standard error, out of the audio's way.
void saveToStandardOutput(Preset& preset, int loop) {
    // Stays in scope until the copy is done, since path lies inside it. If saveFile throws, the
    // copy is never started and no partial audio goes out.
    const SpoolFolder folder;
    const std::string path = folder.file("loop.wav");
    saveFile(preset, loop, path);
    copyToStandardOutput(path, "the WAV file");
    std::cerr << saved(preset, loop, "standard output") << std::endl;
}

void exportLoop(const ExportOptions& o) {
    ToolLooper looper(o.card, OpenMode::ReadOnly);
    Preset& preset = looper.preset(o.preset);
    // loopRec and storedLength count loops from 0, saveAudioFromSlot from 1: loop 2 is looked up
    // at index 1 but passed on as 2. A loop marked as recorded with a stored length of 0 is turned
    // down too.
    if (!preset.loopRec[o.loop - 1] || PresetAudio(preset).storedLength(o.loop - 1) == 0)
        throw CardToolError("Loop " + std::to_string(o.loop) + " of preset " +
                            std::to_string(o.preset) + " holds no audio; nothing was written");
    // This branch returns before the file checks below, which have no meaning when there is no
    // file at OUT.
    if (isStandardStream(o.out)) {
        refuseStandardOutput("a WAV file", o.card);
        saveToStandardOutput(preset, o.loop);
        return;
    }
    refuseTheCard(o.out, o.card);
    refuseToReplace(o.out, o.force);
    save(preset, o.loop, o.out);
}

// Every recorded loop, named by the loop file name rule; files of those names are replaced
// only with --force. Every name is checked before the first file is written.
void exportAll(const ExportOptions& o) {
    refuseStandardStream(o.out, "the folder");
    ToolLooper looper(o.card, OpenMode::ReadOnly);
    std::error_code ec;
    // A folder that already exists is no error. The error_code form keeps a failure from throwing
    // a filesystem_error, so it can be reported with the folder's name.
    fs::create_directories(o.out, ec);
    if (ec)
        throw CardToolError("Could not create " + o.out + ": " + ec.message());
    const std::vector<LoopFile> outputs = recordedLoopFiles(*looper, o.out);
    // A separate pass from the saving: if the third of five names is taken and --force is absent,
    // none of the five is written.
    for (const LoopFile& out : outputs) {
        refuseTheCard(out.path.string(), o.card);
        refuseToReplace(out.path.string(), o.force);
    }
    // A save that fails here ends the command, and the files finished before it stay in the
    // folder.
    for (const LoopFile& out : outputs)
        save(*out.preset, out.loop, out.path.string());
    // An empty list is not an error and prints "0 loops saved".
    std::cout << outputs.size() << (outputs.size() == 1 ? " loop" : " loops") << " saved"
              << std::endl;
}

} // namespace

void addExportCommand(CLI::App& app) {
    auto o = std::make_shared<ExportOptions>();
    CLI::App* cmd =
        app.add_subcommand("export", "Save a loop of a preset as a 24-bit stereo WAV file.");
    cmd->add_option("CARD", o->card, "card device or image file")->required();
    cmd->add_option("PRESET", o->preset, "preset number, from 1")->required();
    // The range check keeps the index loop - 1 in exportLoop at 0 or 1.
    cmd->add_option("LOOP", o->loop, "loop 1 or 2")->required()->check(CLI::Range(1, 2));
    cmd->add_option("OUT", o->out, "the WAV file to write, or - for standard output")->required();
    cmd->add_flag("--force", o->force, "replace a file already at OUT");
    setExamples(cmd, {{"cuebench-card export /dev/sdb 3 1 verse.wav",
                       "loop 1 of preset 3 of the pedal's card into verse.wav"},
                      {"cuebench-card export card.img 3 2 - | sox -t wav - -n stat",
                       "loop 2 to standard output, for another program"}});
    cmd->callback([o] { exportLoop(*o); });

    // Shares the options type with export, but preset and loop stay 0 here and exportAll does not
    // read them.
    auto all = std::make_shared<ExportOptions>();
    CLI::App* allCmd = app.add_subcommand(
        "export-all", "Save every recorded loop into a folder, named as the editor names them.");
    allCmd->add_option("CARD", all->card, "card device or image file")->required();
    allCmd->add_option("DIR", all->out, "the folder for the WAV files")->required();
    allCmd->add_flag("--force", all->force, "replace files of the loops' names in DIR");
    setExamples(allCmd, {{"cuebench-card export-all /dev/sdb loops",
                          "every recorded loop of the pedal's card into the folder loops"}});
    allCmd->callback([all] { exportAll(*all); });
}
