// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card import CARD PRESET LOOP FILE [--volume V]: converts an audio file and writes it
// into a loop, as the editor's load button does.
#include "DiskIO/system/Interruption.h"
#include "audio/AudioImport.h"
#include "audio/PresetAudio.h"
#include "model/OutsideText.h"
#include "model/Preset.h"
#include "model/StepWords.h"
#include "tools/CardTool.h"
#include "tools/CommandReference.h"
#include "tools/FileArguments.h"
#include "tools/TerminalTransferReporter.h"
#include "tools/ToolHistory.h"
#include "tools/ToolLooper.h"

#include <QTemporaryDir>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>

namespace {

// Registers the import subcommand and loads one audio file into one loop of a preset. The looper
// model is opened first, then the preset's audio is wrapped in a SnapshotAudio that also gets the
// history and a description of the change. The load runs through that wrapper, which must be
// finished before its error and the outcome are examined. Failures leave as exceptions, so the
// result line is printed only after a load that ended as Done.
struct ImportOptions {
    std::string card;
    int preset = 0;
    int loop = 0;
    std::string file;
    // A factor above 0 and at most 1, which the validator of --volume enforces; 0.5 is half
    // volume.
    double volume = 1.0;
    // A bare name is looked up on the search path; --sox can replace it with a full path.
    std::string sox = "sox";
    bool noHistory = false;
};

void importFile(const ImportOptions& o, const std::string& shown, bool spooled);

void import(const ImportOptions& given) {
    ImportOptions o = given;
    // Audio on standard input is read whole into a private file before the card is opened:
    // sox must probe it (its length is checked against the loop's room) before converting it.
    std::optional<SpoolFolder> spool;
    std::string shown = o.file;
    if (isStandardStream(o.file)) {
        spool.emplace();
        o.file = spool->file("standard-input");
        spoolStandardInput(o.file, "audio");
        shown = "standard input";
        try {
            importFile(o, shown, true);
        } catch (const CardToolError& e) {
            throw CardToolError(namedAsGiven(e.what(), o.file, shown), e.status);
        }
        return;
    }
    importFile(o, shown, false);
}

void importFile(const ImportOptions& o, const std::string& shown, bool spooled) {
    ToolLooper looper(o.card);
    Preset& preset = looper.preset(o.preset);
    // The converted file lives in a private directory of this run, removed at the end.
    QTemporaryDir tmpdir;
    if (!tmpdir.isValid())
        throw CardToolError("Could not create a temporary directory: " +
                            tmpdir.errorString().toStdString());
    ImportEnvironment environment;
    environment.soxPath = o.sox;
    environment.tmpdir = tmpdir.path().toStdString();
    keepToolHistory(looper->edits(), o.noHistory);
    TerminalTransferReporter reporter;
    PresetAudio audio(preset);
    TransferOutcome outcome = TransferOutcome::Refused;
    {
        // One transaction: the card stays locked from the snapshot through the audio written.
        CardEdit edit = preset.loadEdit(
            o.loop,
            loadStep(o.loop, spooled ? shown : std::filesystem::path(o.file).filename().string()));
        outcome =
            loadAudioToSlot(audio, o.loop, o.file, preset.split, o.volume, environment, reporter);
    }
    stopIfRefused(looper->edits());
    Interruption::stopIfRequested("nothing was loaded into preset " + std::to_string(o.preset) +
                                  ", loop " + std::to_string(o.loop));
    if (outcome != TransferOutcome::Done)
        throw CardToolError(reporter.withPopups("Nothing was loaded into preset " +
                                                std::to_string(o.preset) + ", loop " +
                                                std::to_string(o.loop)));
    const std::uint64_t length = audio.storedLength(o.loop - 1);
    std::cout << escapedText(shown) << " -> preset " << o.preset << " ("
              << escapedText(preset.presetTitle) << "), loop " << o.loop << ": " << length / 2
              << " frames, peak " << audio.absMaxVal(o.loop - 1) << std::endl;
    if (looper.modelWarnings > 0)
        throw CardToolError("The slot header could not be written");
}

} // namespace

void addImportCommand(CLI::App& app) {
    auto o = std::make_shared<ImportOptions>();
    CLI::App* cmd = app.add_subcommand(
        "import", "Convert an audio file with sox and load it into a loop of a preset.");
    cmd->add_option("CARD", o->card, "card device or image file")->required();
    cmd->add_option("PRESET", o->preset, "preset number, from 1")->required();
    cmd->add_option("LOOP", o->loop, "loop 1 or 2")->required()->check(CLI::Range(1, 2));
    cmd->add_option("FILE", o->file,
                    "any audio file that sox reads, or - for standard input (a type sox tells "
                    "by its content: WAV, AIFF, FLAC, Ogg, ...)")
        ->required();
    // Every comparison with NaN is false, so a range check alone lets "nan" through.
    const CLI::Validator volumeRange(
        [](std::string& text) {
            double v = 0;
            if (!CLI::detail::lexical_cast(text, v) || !std::isfinite(v) || v <= 0 || v > 1)
                return std::string("the volume must be a number above 0 and at most 1");
            return std::string();
        },
        "(0, 1]");
    cmd->add_option("--volume", o->volume, "loading volume, above 0 and at most 1 (default 1)")
        ->check(volumeRange);
    cmd->add_option("--sox", o->sox, "the sox program (default: sox from the search path)");
    setExamples(cmd, {{"cuebench-card import /dev/sdb 3 1 verse.flac",
                       "verse.flac into loop 1 of preset 3 of the pedal's card"},
                      {"cuebench-card import card.img 1 2 bass.mp3 --volume 0.5",
                       "bass.mp3 at half volume into loop 2 of preset 1"},
                      {"sox song.mp3 -t wav - trim 0 30 | cuebench-card import card.img 2 1 -",
                       "audio from standard input: the first 30 seconds of song.mp3"}});
    addNoHistoryFlag(cmd, o->noHistory);
    cmd->callback([o] { import(*o); });
}
