// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card set CARD PRESET [--measures N] [--beats N] [--note N]: changes a preset's
// settings through the model's setters, as the editor's boxes do, with the same ranges.
#include "model/Preset.h"
#include "model/SettingRanges.h"
#include "tools/CardTool.h"
#include "tools/CommandReference.h"
#include "tools/PresetText.h"
#include "tools/ToolHistory.h"
#include "tools/ToolLooper.h"

#include <functional>
#include <iostream>
#include <optional>

namespace {

struct SetOptions {
    std::string card;
    int preset = 0;
    std::optional<int> measures;
    std::optional<int> beats;
    std::optional<int> note;
    bool noHistory = false;
};

// One setting as the editor's box makes it: one step of the card's history, named as there.
void change(ToolLooper& looper, Preset& preset, const char* name, std::int64_t from,
            std::int64_t to, const std::function<void()>& write) {
    if (looper.modelWarnings > 0)
        return;
    CardEdit edit = preset.settingEdit(name, from, to, false);
    preset.made(edit, write);
    stopIfRefused(looper->edits());
}

void set(const SetOptions& o) {
    ToolLooper looper(o.card);
    Preset& preset = looper.preset(o.preset);
    keepToolHistory(looper->edits(), o.noHistory);
    // The time signature first: each of its setters brings the stored tick count along, and
    // the measures then count in the new signature.
    if (o.beats)
        change(looper, preset, "Beats", preset.BeatsIn, *o.beats,
               [&] { preset.setBeatsIn(*o.beats); });
    if (o.note)
        change(looper, preset, "Note value", std::int64_t{2} << preset.PrimaryBeat, *o.note,
               [&] { preset.setPrimaryBeat(*o.note); });
    if (o.measures)
        change(looper, preset, "Measures", preset.MeasuresIn, *o.measures,
               [&] { preset.setMeasuresIn(*o.measures); });
    if (looper.modelWarnings > 0)
        throw CardToolError("The slot header of preset " + std::to_string(o.preset) +
                            " could not be written; the card keeps its settings as they were");
    std::cout << "preset " << o.preset << ": " << preset.MeasuresIn
              << (preset.MeasuresIn == 1 ? " measure of " : " measures of ")
              << timeSignature(preset) << std::endl;
}

} // namespace

void addSetCommand(CLI::App& app) {
    auto o = std::make_shared<SetOptions>();
    CLI::App* cmd = app.add_subcommand(
        "set", "Change a preset's MIDI settings as the editor's panel does: loop 1's length in\n"
               "measures and the time signature. Each is written to the card at once.");
    cmd->add_option("CARD", o->card, "card device or image file")->required();
    cmd->add_option("PRESET", o->preset, "preset number, from 1")->required();
    CLI::Option* measures =
        cmd->add_option("--measures", o->measures,
                        "loop 1's length in measures, " + std::to_string(MEASURES_MIN) + " to " +
                            std::to_string(MEASURES_MAX))
            ->check(CLI::Range(MEASURES_MIN, MEASURES_MAX));
    CLI::Option* beats = cmd->add_option("--beats", o->beats,
                                         "beats per measure, " + std::to_string(BEATS_MIN) +
                                             " to " + std::to_string(BEATS_MAX))
                             ->check(CLI::Range(BEATS_MIN, BEATS_MAX));
    const CLI::Validator noteValue(
        [](std::string& text) {
            int v = 0;
            if (!CLI::detail::lexical_cast(text, v) || v < NOTE_MIN || v > NOTE_MAX ||
                (v & (v - 1)) != 0)
                return "the note value is one of 2, 4, 8 and 16, not " + text;
            return std::string();
        },
        "2|4|8|16");
    CLI::Option* note =
        cmd->add_option("--note", o->note, "the note that gets the beat: 2, 4, 8 or 16")
            ->check(noteValue);
    // At least one of them: a set without a setting is a slip of the fingers.
    cmd->callback([o, measures, beats, note] {
        if (!*measures && !*beats && !*note)
            throw CLI::RequiredError("at least one of --measures, --beats and --note");
        set(*o);
    });
    addNoHistoryFlag(cmd, o->noHistory);
    setExamples(cmd, {{"cuebench-card set /dev/sdb 3 --measures 8 --beats 6 --note 8",
                       "preset 3 of the pedal's card: 8 measures of 6/8"},
                      {"cuebench-card set card.img 1 --measures 4",
                       "preset 1 of a card image: 4 measures, its time signature kept"}});
}
