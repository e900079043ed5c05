// cuebench-card export IMAGE PRESET LOOP OUT.wav and export-all IMAGE DIR: save loops as
// 24-bit stereo WAV files, as the editor's save buttons do.
#include "DiskIO/device/CardOverwrite.h"
#include "audio/AudioExport.h"
#include "audio/PresetAudio.h"
#include "model/Preset.h"
#include "tools/CardTool.h"
#include "tools/OutsideText.h"
#include "tools/TerminalTransferReporter.h"
#include "tools/ToolLooper.h"

#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace {

struct ExportOptions {
    std::string card;
    int preset = 0;
    int loop = 0;
    std::string out;
};

void refuseTheCard(const std::string& path, const std::string& card) {
    if (auto refusal = cardOverwriteRefusal(path, card))
        throw CardToolError(*refusal);
}

void save(Preset& preset, int loop, const std::string& path) {
    TerminalTransferReporter reporter;
    PresetAudio audio(preset);
    if (saveAudioFromSlot(audio, loop, path, reporter) != TransferOutcome::Done)
        throw CardToolError(reporter.withPopups("Loop " + std::to_string(loop) + " of preset " +
                                                std::to_string(preset.presetNum) +
                                                " was not saved"));
    std::cout << "preset " << preset.presetNum << " (" << escapedText(preset.presetTitle)
              << "), loop " << loop << " -> " << path << std::endl;
}

void exportLoop(const ExportOptions& o) {
    ToolLooper looper(o.card, OpenMode::ReadOnly);
    Preset& preset = looper.preset(o.preset);
    if (!preset.loopRec[o.loop - 1] || PresetAudio(preset).storedLength(o.loop - 1) == 0)
        throw CardToolError("Loop " + std::to_string(o.loop) + " of preset " +
                            std::to_string(o.preset) + " holds no audio; nothing was written");
    refuseTheCard(o.out, o.card);
    save(preset, o.loop, o.out);
}

// Every recorded loop, named by the loop file name rule; files of those names are replaced.
// Every name is checked before the first file is written.
void exportAll(const ExportOptions& o) {
    ToolLooper looper(o.card, OpenMode::ReadOnly);
    std::error_code ec;
    fs::create_directories(o.out, ec);
    if (ec)
        throw CardToolError("Could not create " + o.out + ": " + ec.message());
    struct Output {
        Preset* preset;
        int loop;
        std::string path;
    };
    std::vector<Output> outputs;
    for (std::size_t n = 1; n < looper->Presets.size(); ++n) {
        Preset& preset = *looper->Presets[n];
        for (int loop = 1; loop <= 2; ++loop)
            if (preset.loopRec[loop - 1])
                outputs.push_back(
                    {&preset, loop, (fs::path(o.out) / preset.getLoopFileName(loop)).string()});
    }
    for (const Output& out : outputs)
        refuseTheCard(out.path, o.card);
    for (const Output& out : outputs)
        save(*out.preset, out.loop, out.path);
    std::cout << outputs.size() << (outputs.size() == 1 ? " loop" : " loops") << " saved"
              << std::endl;
}

} // namespace

void addExportCommand(CLI::App& app) {
    auto o = std::make_shared<ExportOptions>();
    CLI::App* cmd =
        app.add_subcommand("export", "Save a loop of a preset as a 24-bit stereo WAV file.");
    cmd->add_option("IMAGE", o->card, "card device or image file")->required();
    cmd->add_option("PRESET", o->preset, "preset number, from 1")->required();
    cmd->add_option("LOOP", o->loop, "loop 1 or 2")->required()->check(CLI::Range(1, 2));
    cmd->add_option("OUT", o->out, "the WAV file to write")->required();
    cmd->callback([o] { exportLoop(*o); });

    auto all = std::make_shared<ExportOptions>();
    CLI::App* allCmd = app.add_subcommand(
        "export-all", "Save every recorded loop into a folder, named as the editor names them.");
    allCmd->add_option("IMAGE", all->card, "card device or image file")->required();
    allCmd->add_option("DIR", all->out, "the folder for the WAV files")->required();
    allCmd->callback([all] { exportAll(*all); });
}
