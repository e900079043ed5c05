// SPDX-License-Identifier: GPL-3.0-or-later
// The settings a user names, over the settings table: option, label, group, and the texts of
// their values.
#include "model/SettingChoices.h"

#include "DiskIO/format/LooperFormatConstants.h"

#include <algorithm>
#include <cctype>

namespace {

namespace PS = PresetSettings;
namespace LS = LooperSettings;
using K = ValueKind;
constexpr SettingScope PRESET = SettingScope::Preset, PEDAL = SettingScope::Pedal;

// This text and the three below must stay in lower case and without "-" or "_": parse() compares
// them with folded text, and a capital would make them impossible to match.
constexpr const char* ON = "on";
constexpr const char* OFF = "off";
constexpr const char* AGING_OFF = "off";
constexpr const char* AGING_EXP = "exp";
// Amounts, off and exp share one number: 0 to 9 are amounts, NO_AGING is off, and this value is
// exp. It must stay clear of the other two, as show() tells them apart by value alone.
constexpr std::int64_t AGING_FOLLOWS_PEDAL = 11;
constexpr std::int64_t AGING_AMOUNTS = 10; // 0 to 9
constexpr std::int64_t MIDI_CHANNELS = 16;

// clang-format off
constexpr SettingChoice ROWS[] = {
    // option, label, group, scope, kind, preset row, pedal row, in the panel's row
    {"stop-mode",   "Stop Mode",   "Playback", PRESET, K::Words,  &PS::StopMode},
    {"arm-mode",    "Arm Mode",    "Playback", PRESET, K::Words,  &PS::ArmMode},
    {"sync",        "Sync",        "Playback", PRESET, K::Switch, &PS::SyncEnabled},
    {"series",      "Series",      "Playback", PRESET, K::Switch, &PS::SeriesMode},
    {"split",       "Split",       "Playback", PRESET, K::Switch, &PS::SplitMode},
    {"click-kill",  "Click Kill",  "Playback", PRESET, K::Switch, &PS::ClickKill},
    {"fade-length", "Fade Length", "Playback", PRESET, K::Number, &PS::FadeLength},
    {"multiplier",  "Multiplier",  "Loop 2",   PRESET, K::Words,  &PS::Multiplier},
    {"sample-rate", "Base Sample Rate", "Speed and pitch", PRESET, K::Words, &PS::RateMap},
    {"interval",    "Rate Interval",    "Speed and pitch", PRESET, K::Words, &PS::Interval},
    {"exp-map",     "Expression Map",           "Expression", PRESET, K::Words, &PS::ExpMap},
    {"var-exp-map", "Varispeed Expression Map", "Expression", PRESET, K::Words, &PS::VarExpMap},
    {"aging",       "Aging",       "Aging",    PRESET, K::Aging,  &PS::AgingUIValue},
    {"beats",       "Beats",       "MIDI",     PRESET, K::Number,    &PS::BeatsIn,     nullptr, true},
    {"note",        "Note Value",  "MIDI",     PRESET, K::NoteValue, &PS::PrimaryBeat, nullptr, true},
    {"measures",    "Measures",    "MIDI",     PRESET, K::Number,    &PS::MeasuresIn,  nullptr, true},

    {"midi-channel",      "MIDI Channel",       "MIDI",     PEDAL, K::MidiChannel, nullptr, &LS::MidiChannel},
    {"ignore-midi",       "Ignore MIDI",        "MIDI",     PEDAL, K::Switch, nullptr, &LS::IgnoreMIDI},
    {"ignore-midi-clock", "Ignore MIDI Clock",  "MIDI",     PEDAL, K::Switch, nullptr, &LS::IgnoreMIDIClock},
    {"midi-start-rec",    "MIDI Start: Record", "MIDI",     PEDAL, K::Switch, nullptr, &LS::MidiStartRec},
    {"midi-start-play",   "MIDI Start: Play",   "MIDI",     PEDAL, K::Switch, nullptr, &LS::MidiStartPlay},
    {"midi-stop",         "MIDI Stop",          "MIDI",     PEDAL, K::Switch, nullptr, &LS::MidiStopActive},
    {"program-change",    "Program Changes",    "MIDI",     PEDAL, K::Switch, nullptr, &LS::acceptProgramChange},
    {"auto-zero",         "MIDI Auto Zero",     "MIDI",     PEDAL, K::Switch, nullptr, &LS::AUTOZero},
    {"remote",            "Remote Switch",      "Switches", PEDAL, K::Words,  nullptr, &LS::RemoteMapping},
    {"sync-od",           "Sync/Overdub",       "Switches", PEDAL, K::Switch, nullptr, &LS::SyncOD},
    {"color-blind",       "Colour-Blind Mode",  "Display",  PEDAL, K::Switch, nullptr, &LS::ColorBlindMode},
    {"mono-mix",          "Mono Mix",           "Audio",    PEDAL, K::Switch, nullptr, &LS::Mix},
};
// clang-format on

constexpr const char* PRESET_GROUPS[] = {"Playback",   "Loop 2", "Speed and pitch",
                                         "Expression", "Aging",  "MIDI"};
// groups() returns just these two lists, so a row given a new group name needs that name added to
// the list of its scope, spelled the same. "MIDI" stands in both.
constexpr const char* PEDAL_GROUPS[] = {"MIDI", "Switches", "Display", "Audio"};

// Lower case, "-" and "_" as spaces: how a user's text and a value's text are compared.
std::string folded(std::string_view text) {
    // "MAJ-3rd", "maj_3rd" and "maj 3rd" all become "maj 3rd". The cast to unsigned char is needed
    // because tolower is undefined for negative values, which bytes of non-ASCII text can be where
    // char is signed.
    std::string out;
    for (char c : text)
        out += c == '-' || c == '_'
                   ? ' '
                   : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<std::int64_t> wholeNumber(std::string_view text) {
    // Digits only, with no sign or space. Any number of 18 digits fits in 64 bits, so stoll cannot
    // overflow and throw. Leading zeros are taken and count towards the 18: "007" gives 7.
    if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        }))
        return std::nullopt;
    return std::stoll(std::string(text));
}

// Only MidiChannel and Number have a range here. Number reads it from the preset row, so a pedal
// setting of that kind would follow a null pointer. The other kinds get 0 to 0, which their
// callers do not use.
SettingRange rangeOf(const SettingChoice& c) {
    switch (c.kind) {
    case K::MidiChannel:
        return {1, MIDI_CHANNELS};
    case K::Number:
        return c.preset->range;
    default:
        return {0, 0};
    }
}

Vocabulary vocabularyOf(const SettingChoice& c) {
    // Each row sets exactly one of the two pointers, so a null preset means that pedal is set.
    return c.preset ? c.preset->vocabulary : c.pedal->vocabulary;
}

std::string listed(const std::vector<std::string>& texts) {
    std::string out;
    // The first text gets no separator, the last " or ", those between ", ": three texts read
    // "Full, Trail or Fade", two "on or off". The test for the first comes before the one for the
    // last, so a single text stands alone.
    for (std::size_t i = 0; i < texts.size(); ++i)
        out += (i == 0 ? "" : i + 1 == texts.size() ? " or " : ", ") + texts[i];
    return out;
}

} // namespace

std::string SettingChoice::key() const {
    std::string k = option;
    std::replace(k.begin(), k.end(), '-', '_');
    return k;
}

std::string SettingChoice::stepName() const {
    // Words after the first in lower case, unless they are written in capitals (MIDI).
    std::string name = label;
    // wordStart begins as false, so the first word keeps its capital. Only a space starts a new
    // word: "Colour-Blind Mode" becomes "Colour-Blind mode", and "Sync/Overdub" stays whole.
    bool wordStart = false, first = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == ' ') {
            wordStart = true;
            first = false;
            continue;
        }
        if (wordStart && !first) {
            // For the last word find() returns npos, which min() turns into the end of the text.
            const std::size_t end = std::min(name.find(' ', i), name.size());
            // A word without any lower-case letter is left alone, so "Ignore MIDI Clock" becomes
            // "Ignore MIDI clock".
            const bool capitals = std::all_of(name.begin() + i, name.begin() + end, [](char w) {
                return !std::islower(static_cast<unsigned char>(w));
            });
            if (!capitals)
                name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        wordStart = false;
    }
    return name;
}

std::vector<std::string> SettingChoice::valueTexts() const {
    switch (kind) {
    case K::Words: {
        const Vocabulary v = vocabularyOf(*this);
        return {v.begin(), v.end()};
    }
    case K::Switch:
        return {ON, OFF};
    case K::Aging: {
        // The order is for display, not by value: off and exp come first although they are stored
        // as 10 and 11, above the amounts.
        std::vector<std::string> texts{AGING_OFF, AGING_EXP};
        for (std::int64_t amount = 0; amount < AGING_AMOUNTS; ++amount)
            texts.push_back(std::to_string(amount));
        return texts;
    }
    case K::NoteValue: {
        std::vector<std::string> texts;
        // Doubling from the lowest note lists 2, 4, 8, 16. The range must start above 0, or the
        // doubling would stay at 0 and the loop would not end.
        for (std::int64_t note = preset->range.min; note <= preset->range.max; note *= 2)
            texts.push_back(std::to_string(note));
        return texts;
    }
    case K::Number:
    case K::MidiChannel:
        break;
    }
    // A number's range can be far too long to list, so only its two ends are given.
    const SettingRange r = rangeOf(*this);
    return {std::to_string(r.min), std::to_string(r.max)};
}

std::string SettingChoice::allowed() const {
    // These kinds need their own wording: valueTexts() holds only the ends, and listing them would
    // read "1 or 16" for the MIDI channel.
    if (kind == K::Number || kind == K::MidiChannel) {
        const SettingRange r = rangeOf(*this);
        return "a whole number from " + std::to_string(r.min) + " to " + std::to_string(r.max);
    }
    return listed(valueTexts());
}

std::optional<std::int64_t> SettingChoice::parse(std::string_view text) const {
    const std::string f = folded(text);
    switch (kind) {
    case K::Words: {
        // The position in the vocabulary is the value, so reordering a vocabulary changes what a
        // text stores. Its entries are folded like the user's text: "trail" matches "Trail" and
        // gives 1.
        const Vocabulary v = vocabularyOf(*this);
        for (std::size_t i = 0; i < v.size(); ++i)
            if (folded(v[i]) == f)
                return static_cast<std::int64_t>(i);
        return std::nullopt;
    }
    case K::Switch:
        if (f == ON)
            return 1;
        if (f == OFF)
            return 0;
        return std::nullopt;
    case K::Aging:
        if (f == AGING_OFF)
            return NO_AGING;
        if (f == AGING_EXP)
            return AGING_FOLLOWS_PEDAL;
        // One digit only. "10" and "11" are not taken, although off and exp are stored as these
        // numbers; they have to be given as words.
        if (f.size() == 1 && std::isdigit(static_cast<unsigned char>(f[0])))
            return f[0] - '0';
        return std::nullopt;
    case K::NoteValue: {
        const auto n = wholeNumber(f);
        const auto texts = valueTexts();
        // The number is written out again before the search, so "08" is found as "8", while 6 is
        // within the range but not in the list and gives nothing.
        if (n && std::find(texts.begin(), texts.end(), std::to_string(*n)) != texts.end())
            return n;
        return std::nullopt;
    }
    case K::Number:
    case K::MidiChannel:
        break;
    }
    // Folding has turned a minus sign into a space, so "-5" already fails in wholeNumber() and not
    // at the lower bound.
    const auto n = wholeNumber(f);
    const SettingRange r = rangeOf(*this);
    if (n && *n >= r.min && *n <= r.max)
        return n;
    return std::nullopt;
}

std::string SettingChoice::refusal(std::string_view text) const {
    return "\"" + std::string(text) + "\" is not " + allowed();
}

std::string SettingChoice::show(std::int64_t value) const {
    // A break in any case leads to the plain number at the end, so a value outside the known ones
    // still gets a text: index 7 of a three-word vocabulary shows as "7".
    switch (kind) {
    case K::Words: {
        const Vocabulary v = vocabularyOf(*this);
        if (value >= 0 && value < static_cast<std::int64_t>(v.size()))
            return v[static_cast<std::size_t>(value)];
        break;
    }
    case K::Switch:
        // Every value but 0 is on, so a stored 2 shows as "on" and counts as equal to 1 where
        // changes are compared by their texts.
        return value != 0 ? ON : OFF;
    case K::Aging:
        if (value == NO_AGING)
            return AGING_OFF;
        if (value == AGING_FOLLOWS_PEDAL)
            return AGING_EXP;
        break;
    case K::MidiChannel:
        // The card keeps the channel modulo 16.
        if (value >= 0 && value <= MIDI_CHANNELS)
            return std::to_string(value % MIDI_CHANNELS == 0 ? MIDI_CHANNELS : value);
        break;
    case K::Number:
    case K::NoteValue:
        break;
    }
    return std::to_string(value);
}

namespace SettingChoices {

// The span refers to the one static table, so pointers to its rows stay valid and can be compared
// by address to tell whether two settings are the same.
std::span<const SettingChoice> all() {
    return ROWS;
}

// The option must match exactly, capitals and dashes included, unlike the values that parse()
// takes. An unknown option gives null, which the caller has to test.
const SettingChoice* byOption(std::string_view option) {
    for (const SettingChoice& c : ROWS)
        if (option == c.option)
            return &c;
    return nullptr;
}

std::vector<const char*> groups(SettingScope scope) {
    if (scope == SettingScope::Preset)
        return {std::begin(PRESET_GROUPS), std::end(PRESET_GROUPS)};
    return {std::begin(PEDAL_GROUPS), std::end(PEDAL_GROUPS)};
}

} // namespace SettingChoices
