// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card set CARD PRESET|pedal [options]: changes a preset's settings, the blank
// canvas's (preset 0) or the pedal's own, by name and in the pedal's words, all of one command
// in one step; set --list shows the settings and their values.
#include "model/OutsideText.h"
#include "model/Preset.h"
#include "model/PresetTitle.h"
#include "model/SettingChange.h"
#include "model/SettingChoices.h"
#include "tools/CardTool.h"
#include "tools/CommandReference.h"
#include "tools/PresetText.h"
#include "tools/ToolHistory.h"
#include "tools/ToolLooper.h"

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>

namespace {

constexpr const char* PEDAL = "pedal";
constexpr const char* TITLE_OPTION = "title";
constexpr int COLUMN = 22;

struct SetOptions {
    std::string card;
    std::string target; // a preset number or "pedal"
    std::optional<std::string> title;
    // The settings given, by option, as the user wrote them (checked as they were parsed).
    std::map<std::string, std::string> given;
    bool list = false;
    bool noHistory = false;
};

// A usage error, said as the parser says its own: exit status 2.
[[noreturn]] void usage(const std::string& what) {
    throw CLI::ValidationError(what);
}

// The preset number, or nothing for the pedal.
std::optional<int> targetOf(const std::string& text) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == PEDAL)
        return std::nullopt;
    if (!text.empty() && text.size() < 9 &&
        std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::stoi(text);
    usage("PRESET is a preset number (0 for the blank canvas) or \"pedal\", not \"" +
          escapedText(text) + "\"");
}

SettingScope scopeOf(const std::optional<int>& preset) {
    return preset ? SettingScope::Preset : SettingScope::Pedal;
}

// Every option names a setting of the scope asked for.
std::vector<SettingValue> settingsOf(const SetOptions& o, SettingScope scope) {
    std::vector<SettingValue> settings;
    for (const SettingChoice& c : SettingChoices::all()) {
        const auto given = o.given.find(c.option);
        if (given == o.given.end())
            continue;
        const std::string& option = given->first;
        const std::string& text = given->second;
        if (c.scope != scope)
            usage(scope == SettingScope::Pedal
                      ? "--" + option +
                            " is a preset's setting, not the pedal's (the blank canvas's is set "
                            "as preset 0)"
                      : "--" + option + " is the pedal's setting: set it with PRESET pedal");
        settings.push_back({&c, *c.parse(text)});
    }
    return settings;
}

std::string label(const char* text) {
    return std::string(text) + ":";
}

// The settings and their values, without a card.
void printTable() {
    for (const SettingScope scope : {SettingScope::Preset, SettingScope::Pedal}) {
        std::cout << (scope == SettingScope::Preset
                          ? "Preset settings (set CARD PRESET; preset 0 is the blank canvas):\n"
                          : "Pedal settings (set CARD pedal):\n");
        if (scope == SettingScope::Preset)
            std::cout << "  " << std::left << std::setw(COLUMN) << "--title" << titleRule() << "\n";
        for (const SettingChoice& c : SettingChoices::all())
            if (c.scope == scope)
                std::cout << "  " << std::left << std::setw(COLUMN) << "--" + std::string(c.option)
                          << c.allowed() << "\n";
    }
}

// What a preset or the pedal holds now, one option a line.
void printValues(ToolLooper& looper, const std::optional<int>& number) {
    if (number) {
        Preset& preset = looper.preset(*number, true);
        std::cout << "preset " << *number << ":\n"
                  << "  " << std::left << std::setw(COLUMN) << "--title"
                  << escapedText(preset.presetTitle) << "\n";
        for (const SettingChoice& c : SettingChoices::all())
            if (c.scope == SettingScope::Preset)
                std::cout << "  " << std::setw(COLUMN) << "--" + std::string(c.option)
                          << c.show(currentValue(c, preset)) << "\n";
        return;
    }
    std::cout << "pedal:\n";
    for (const SettingChoice& c : SettingChoices::all())
        if (c.scope == SettingScope::Pedal)
            std::cout << "  " << std::left << std::setw(COLUMN) << "--" + std::string(c.option)
                      << c.show(currentValue(c, *looper)) << "\n";
}

bool isTimeOption(const SettingChoice& c) {
    return c.inPanelRow;
}

// What the command leaves, a line for each thing it was given: the measures and the time
// signature as the panel shows them, every other setting by its label.
void printResult(ToolLooper& looper, const std::optional<int>& number, const SetOptions& o,
                 const std::vector<SettingValue>& settings) {
    const std::string who = number ? "preset " + std::to_string(*number) : PEDAL;
    if (number) {
        Preset& preset = looper.preset(*number, true);
        if (o.title)
            std::cout << who << ": " << escapedText(preset.presetTitle) << "\n";
        if (std::any_of(settings.begin(), settings.end(),
                        [](const SettingValue& s) { return isTimeOption(*s.choice); }))
            std::cout << who << ": " << preset.MeasuresIn
                      << (preset.MeasuresIn == 1 ? " measure of " : " measures of ")
                      << timeSignature(preset) << "\n";
        for (const SettingValue& s : settings)
            if (!isTimeOption(*s.choice))
                std::cout << who << ": " << std::left << std::setw(COLUMN) << label(s.choice->label)
                          << s.choice->show(currentValue(*s.choice, preset)) << "\n";
        return;
    }
    for (const SettingValue& s : settings)
        std::cout << who << ": " << std::left << std::setw(COLUMN) << label(s.choice->label)
                  << s.choice->show(currentValue(*s.choice, *looper)) << "\n";
}

// Why the card's state refuses the change, or empty: asked of a model that writes nothing, so
// that a refusal leaves the card as it was (loading a card to change it may write).
std::string refusalOnCard(const std::string& card, int number,
                          const std::vector<SettingValue>& settings) {
    ToolLooper looper(card, OpenMode::ReadOnly);
    Preset& preset = looper.preset(number, true);
    for (const SettingValue& s : settings)
        if (std::string why = settingRefusal(*s.choice, preset, s.value); !why.empty())
            return why;
    return {};
}

void change(const SetOptions& o) {
    const std::optional<int> number = targetOf(o.target);
    const std::vector<SettingValue> settings = settingsOf(o, scopeOf(number));
    if (o.title && !number)
        usage("--title is a preset's setting, not the pedal's");
    if (o.title && *number == 0)
        usage(blankCanvasTitleRefusal());
    if (number)
        if (const std::string why = refusalOnCard(o.card, *number, settings); !why.empty())
            throw CardToolError(why);

    ToolLooper looper(o.card);
    keepToolHistory(looper->edits(), o.noHistory);
    ChangeOutcome outcome;
    if (number) {
        Preset& preset = looper.preset(*number, true);
        outcome = changePreset(preset, {o.title, settings});
    } else {
        outcome = changePedal(*looper, settings);
    }
    if (outcome.result == ChangeOutcome::Result::Refused)
        throw CardToolError(outcome.reason);
    stopIfRefused(looper->edits());
    // What reached the card is for the card to say (a failed write leaves a block as it was,
    // but the blank canvas's superblock half may have been written before its slot header).
    if (outcome.result == ChangeOutcome::Result::Failed || looper.modelWarnings > 0)
        throw CardToolError((number ? "The settings of preset " + std::to_string(*number)
                                    : std::string("The pedal's settings")) +
                            " could not all be written; set " + escapedText(o.card) + " " +
                            o.target + " --list shows what the card holds");
    printResult(looper, number, o, settings);
}

void set(const SetOptions& o) {
    const bool changes = o.title || !o.given.empty();
    if (o.list) {
        if (changes)
            usage("--list shows the settings and changes none: give it alone");
        if (o.card.empty()) {
            printTable();
            return;
        }
        if (o.target.empty())
            usage("--list with a card needs PRESET (a number, or \"pedal\")");
        const std::optional<int> number = targetOf(o.target);
        ToolLooper looper(o.card, OpenMode::ReadOnly);
        printValues(looper, number);
        return;
    }
    if (o.card.empty() || o.target.empty())
        usage("set needs CARD and PRESET (set --list shows the settings without a card)");
    if (!changes)
        usage("give at least one setting (--measures, --stop-mode, ...; set --list shows them)");
    change(o);
}

// The value's description for --help and the manual page: the values, and what they mean
// where the words do not say it.
std::string description(const SettingChoice& c) {
    std::string text = c.label + std::string(" (") +
                       (c.scope == SettingScope::Pedal ? "pedal, " : "") + c.group +
                       "): " + c.allowed();
    switch (c.kind) {
    case ValueKind::Aging:
        text += " (the aging amount; exp follows the expression pedal)";
        break;
    case ValueKind::MidiChannel:
        text += " (the card keeps 16 as 0)";
        break;
    default:
        break;
    }
    return text;
}

// The value words the completions offer, written without spaces (set takes "-" for a space).
std::vector<std::string> completionWords(const SettingChoice& c) {
    std::vector<std::string> words;
    if (c.kind == ValueKind::Number)
        return words;
    if (c.kind == ValueKind::MidiChannel) {
        for (int channel = 1; channel <= 16; ++channel)
            words.push_back(std::to_string(channel));
        return words;
    }
    for (std::string text : c.valueTexts()) {
        std::replace(text.begin(), text.end(), ' ', '-');
        words.push_back(text);
    }
    return words;
}

} // namespace

void addSetCommand(CLI::App& app) {
    auto o = std::make_shared<SetOptions>();
    CLI::App* cmd = app.add_subcommand(
        "set", "Change the settings of a preset (PRESET from 1), of the blank canvas (PRESET 0) "
               "or of the pedal itself (PRESET pedal), by name and with the pedal's own words, "
               "as the editor does.\n\nEvery value is checked before anything is written, and "
               "all the settings of one command are one step of the card's history.\n\n"
               "Values are matched without regard to case, and \"-\" may stand for a space "
               "(MAJ-3rd). A value that is not allowed ends the command with status 2 and the "
               "allowed values; a multiplier that the card's audio refuses (loop 2 recorded, "
               "or a recorded loop 1 that the new layers would cut) with status 1 and the "
               "reason. In both cases nothing is written.");
    cmd->add_option("CARD", o->card, "card device or image file");
    cmd->add_option("PRESET", o->target,
                    "preset number (0 is the blank canvas), or pedal for the pedal's settings");
    cmd->add_option("--" + std::string(TITLE_OPTION), o->title,
                    "Title: " + titleRule() +
                        " (empty: the default); not for preset 0, whose title is always \"" +
                        std::string(BLANK_CANVAS_TITLE) + "\"")
        ->check(CLI::Validator(
            [](std::string& text) {
                const std::string fault = titleTextFault(text);
                return fault.empty() ? titleLengthFault(text) : "not a preset title: " + fault;
            },
            ""));
    for (const SettingChoice& c : SettingChoices::all()) {
        const std::string option = c.option;
        CLI::Option* added =
            cmd->add_option_function<std::string>(
                   "--" + option, [o, option](const std::string& text) { o->given[option] = text; },
                   description(c))
                ->check(CLI::Validator(
                    [&c](std::string& text) {
                        return c.parse(text) ? std::string() : c.refusal(text);
                    },
                    ""));
        setValueWords(added, completionWords(c));
    }
    cmd->add_flag("--list", o->list,
                  "show the settings and their values (without CARD), or the values a preset or "
                  "the pedal holds (with CARD and PRESET)");
    addNoHistoryFlag(cmd, o->noHistory);
    cmd->callback([o] { set(*o); });
    setExamples(cmd, {{"cuebench-card set /dev/sdb 3 --measures 8 --beats 6 --note 8",
                       "preset 3 of the pedal's card: 8 measures of 6/8"},
                      {"cuebench-card set card.img 1 --stop-mode trail --multiplier x2 --aging 3",
                       "preset 1 of a card image: three settings in one step"},
                      {"cuebench-card set /dev/sdb 0 --sample-rate 24kHz",
                       "the blank canvas's base sample rate (kept in the superblock too)"},
                      {"cuebench-card set /dev/sdb pedal --midi-channel 16 --remote Erase+Rec",
                       "the pedal's MIDI channel and remote switch"},
                      {"cuebench-card set /dev/sdb 3 --list", "preset 3's settings as they are"}});
}
