// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card presets CARD [--json]: loads the looper model as the editor does (with the writes
// that loading makes, told on standard error) and prints each preset and the global settings it
// decoded.
#include "model/CardDamage.h"
#include "model/LooperHW.h"
#include "model/OutsideText.h"
#include "model/Preset.h"
#include "model/SettingChange.h"
#include "model/SettingChoices.h"
#include "tools/CardTool.h"
#include "tools/CommandReference.h"
#include "tools/PresetText.h"
#include "tools/SettingsJson.h"
#include "tools/ToolLooper.h"

#include <cctype>
#include <iomanip>
#include <iostream>
#include <nlohmann/json.hpp>

namespace {

// Registers the presets subcommand, loads the looper model through ToolLooper and prints its
// presets and global settings as text or JSON. Loading comes first for both forms, so the writes
// it makes happen with --json too. The two forms share one list of global settings, which keeps
// their names and order alike. Warnings from loading are turned into an error only after the
// output is complete.
const char* recorded(bool value) {
    return value ? "recorded" : "empty";
}

void printPresets(const LooperHW& looper) {
    std::cout << std::left << std::setw(7) << "Preset" << std::setw(18) << "Title" << std::setw(10)
              << "Measures" << std::setw(6) << "Time" << std::setw(12) << "Multiplier"
              << std::setw(7) << "Split" << std::setw(10) << "Loop 1"
              << "Loop 2\n";
    for (const auto& p : looper.Presets)
        if (p->damage)
            std::cout << std::setw(7) << p->presetNum << "(damaged: its settings cannot be read)\n";
        else
            std::cout << std::setw(7) << p->presetNum << padded(escapedText(p->presetTitle), 18)
                      << std::setw(10) << p->MeasuresIn << std::setw(6) << timeSignature(*p)
                      << std::setw(12) << tableText(Preset::Multipliers, p->multiplier)
                      << std::setw(7) << (p->split ? "on" : "off") << std::setw(10)
                      << recorded(p->loopRec[0]) << recorded(p->loopRec[1]) << "\n";
    if (looper.Presets.empty())
        std::cout << "(the slot table lists no slot)\n";
}

// The global settings under their names on the card.
std::vector<std::pair<const char*, std::int64_t>> globalSettings(const LooperHW& l) {
    // A setting added here appears in both the text and the JSON output. RemoteMapping is left out
    // because the text form shows it with its name from a table, so each printer adds it itself.
    // The names are string literals, so the pointers stay valid after the return.
    return {
        {"VersionNum", l.versionNum},
        {"MidiChannel", l.MidiChannel},
        {"ErrorCode", l.ErrorCode},
        {"MirrorShuffle", l.MirrorShuffle},
        {"SlotValid", l.SlotValid},
        {"AgingUIValue", l.AgingUIValue},
        {"Multiplier", l.Multiplier},
        {"MidiBeatsPerMeasure", l.MidiBeatsPerMeasure},
        {"FadeLength", l.FadeLength},
        {"MidiPrimaryBeat", l.MidiPrimaryBeat},
        {"RateInterval", l.RateInterval},
        {"RateMap", l.RateMap},
        {"ExpMap", l.ExpMap},
        {"VarExpMap", l.VarExpMap},
        {"ClickKill", l.ClickKill},
        {"AgingActive", l.AgingActive},
        {"SyncEnabled", l.SyncEnabled},
        {"SeriesMode", l.SeriesMode},
        {"SplitMode", l.SplitMode},
        {"ArmMode", l.ArmMode},
        {"StopMode", l.StopMode},
        {"Mix", l.Mix},
        {"RemoteStutter", l.RemoteStutter},
        {"AUTOZero", l.AUTOZero},
        {"KErase", l.KErase},
        {"IgnoreMIDI", l.IgnoreMIDI},
        {"acceptProgramChange", l.acceptProgramChange},
        {"ColorBlindMode", l.ColorBlindMode},
        {"MidiStartRec", l.MidiStartRec},
        {"MidiStartPlay", l.MidiStartPlay},
        {"MidiStopActive", l.MidiStopActive},
        {"SyncOD", l.SyncOD},
        {"IgnoreMIDIClock", l.IgnoreMIDIClock},
        {"EraseOther", l.EraseOther},
    };
}

void printGlobalSettings(const LooperHW& l) {
    std::cout << "Global settings:\n";
    // The longest names, such as MidiBeatsPerMeasure, have 19 characters, so a width of 21 leaves
    // two spaces before the value.
    for (const auto& [name, value] : globalSettings(l))
        std::cout << "  " << std::setw(21) << name << value << "\n";
    std::cout << "  " << std::setw(21) << "RemoteMapping" << l.RemoteMapping << " ("
              << tableText(LooperHW::RemoteMappings, l.RemoteMapping) << ")\n";
}

// The pedal's settings in its own words, as set takes them.
void printPedalSettings(const LooperHW& l) {
    std::cout << "Pedal settings:\n";
    for (const SettingChoice& c : SettingChoices::all())
        if (c.scope == SettingScope::Pedal)
            std::cout << "  " << std::setw(21) << c.label << c.show(currentValue(c, l)) << "\n";
}

// A field's name on the card in the style of the other keys: "MidiBeatsPerMeasure" is
// "midi_beats_per_measure", "IgnoreMIDIClock" "ignore_midi_clock", "AUTOZero" "auto_zero".
std::string snakeCase(const std::string& name) {
    const auto upper = [&](std::size_t i) {
        return i < name.size() && std::isupper(static_cast<unsigned char>(name[i]));
    };
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // A word starts at a capital after a small letter, or at the last capital of a run
        // that a small letter follows.
        if (i > 0 && upper(i) && (!upper(i - 1) || (i + 1 < name.size() && !upper(i + 1))))
            out += '_';
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    }
    return out;
}

// The same as JSON: every setting of every preset and of the pedal by its key, titles as UTF-8
// text, and the global settings under their names on the card in snake case.
void printJson(const LooperHW& looper) {
    nlohmann::ordered_json out = settingsJson(looper);
    for (std::size_t i = 0; i < looper.Presets.size(); ++i) {
        const Preset& p = *looper.Presets[i];
        if (!p.damage)
            out["presets"][i]["loops"] = {p.loopRec[0], p.loopRec[1]};
    }
    nlohmann::ordered_json global = nlohmann::ordered_json::object();
    for (const auto& [name, value] : globalSettings(looper))
        global[snakeCase(name)] = value;
    global[snakeCase("RemoteMapping")] = looper.RemoteMapping;
    out["global"] = global;
    std::cout << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
}

// Loading writes what the editor's loading writes; a listing that changed the card says so,
// apart from its output.
void tellWhatLoadingChanged(const std::string& path, const LooperHW& looper) {
    const LooperHW::LoadingChanges& changed = looper.loadingChanged();
    const std::vector<int>& presets = changed.presets;
    if (!changed.superBlock && presets.empty())
        return;
    std::string what = changed.superBlock ? "the superblock" : "";
    if (!presets.empty()) {
        what +=
            std::string(what.empty() ? "" : " and ") +
            (presets.size() == 1 ? "the slot header of preset " : "the slot headers of presets ");
        for (std::size_t i = 0; i < presets.size(); ++i)
            what += (i == 0                    ? ""
                     : i + 1 == presets.size() ? " and "
                                               : ", ") +
                    std::to_string(presets[i]) + (presets[i] == 0 ? " (blank canvas)" : "");
    }
    std::cerr << "cuebench-card: " << escapedText(path) << ": loading changed " << what
              << ", as the editor's loading does" << std::endl;
}

void presets(const std::string& path, bool json) {
    ToolLooper looper(path);
    tellWhatLoadingChanged(path, *looper);
    if (json) {
        printJson(*looper);
    } else {
        printPresets(*looper);
        printPedalSettings(*looper);
        printGlobalSettings(*looper);
    }
    // The damage is told last, where it is seen, and the command fails: a damaged block is
    // never listed as if it held settings.
    if (looper->slotTableDamage)
        throw CardToolError(path + ": " + CardDamage::damagedSlotTableText(*looper));
    const std::vector<const Preset*> damaged = looper->damagedPresets();
    if (!damaged.empty()) {
        std::string lines;
        for (std::size_t i = 0; i + 1 < damaged.size(); ++i)
            lines +=
                "cuebench-card: " + path + ": " + CardDamage::presetDamageLine(*damaged[i]) + "\n";
        std::cerr << lines << std::flush;
        throw CardToolError(
            path + ": " + CardDamage::presetDamageLine(*damaged.back()) + ". " +
            (damaged.size() == 1 ? CardDamage::RESTORE_HINT : CardDamage::RESTORE_THEM_HINT));
    }
    if (looper.modelWarnings > 0)
        throw CardToolError(path + ": loading could not write everything it needed to");
}

} // namespace

void addPresetsCommand(CLI::App& app) {
    auto path = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    CLI::App* cmd = app.add_subcommand(
        "presets", "Load the presets as the editor does and show them with the pedal's and the "
                   "global settings.\n\nLoading writes what the editor's loading writes (a blank "
                   "canvas brought in line with the superblock, a missing title filled in); "
                   "when that changes the card, standard error says what it changed.\n\n"
                   "With --json: an object with presets (one object per preset, the blank "
                   "canvas first), pedal and global. " +
                       settingsJsonKeys());
    cmd->add_option("CARD", *path, "card device or image file")->required();
    cmd->add_flag("--json", *json, "print JSON");
    setExamples(cmd, {{"cuebench-card presets /dev/sdb", "the presets of the pedal's card"},
                      {"cuebench-card presets card.img --json | jq '.presets[1].title'",
                       "preset 1's title, for a script"}});
    cmd->callback([path, json] { presets(*path, *json); });
}
