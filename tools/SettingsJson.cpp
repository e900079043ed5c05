// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/SettingsJson.h"

#include "model/LooperHW.h"
#include "model/Preset.h"
#include "model/SettingChange.h"
#include "model/SettingChoices.h"

namespace {

// Builds JSON from the settings of presets and of the pedal, driven by the SettingChoices table.
// One template serves both holders: it filters the table by scope, takes the text each choice
// shows and turns it into a number where the kind calls for one. settingsJson joins these objects
// for a whole looper, and keysOf lists the same keys for the manual text.
bool isNumber(const SettingChoice& c) {
    return c.kind == ValueKind::Number || c.kind == ValueKind::NoteValue ||
           c.kind == ValueKind::MidiChannel;
}

// Holder is a Preset or a LooperHW; the scope passed must match it, as currentValue reads the
// setting from that object.
template <class Holder>
nlohmann::ordered_json settingsOf(const Holder& holder, SettingScope scope) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const SettingChoice& c : SettingChoices::all()) {
        if (c.scope != scope)
            continue;
        const std::string text = c.show(currentValue(c, holder));
        // A kind counted as a number must show text that starts with an integer, since std::stoll
        // throws otherwise.
        if (isNumber(c))
            out[c.key()] = std::stoll(text);
        else
            out[c.key()] = text;
    }
    return out;
}

std::string keysOf(SettingScope scope) {
    std::string text;
    for (const SettingChoice& c : SettingChoices::all())
        if (c.scope == scope)
            text += (text.empty() ? "" : ", ") + c.key();
    return text;
}

} // namespace

nlohmann::ordered_json presetSettingsJson(const Preset& preset) {
    return settingsOf(preset, SettingScope::Preset);
}

nlohmann::ordered_json pedalSettingsJson(const LooperHW& looper) {
    return settingsOf(looper, SettingScope::Pedal);
}

nlohmann::ordered_json settingsJson(const LooperHW& looper) {
    nlohmann::ordered_json out;
    // Set before the loop so that a looper without presets still gives an empty array.
    out["presets"] = nlohmann::ordered_json::array();
    for (const auto& p : looper.Presets) {
        // A damaged header holds no settings: only what is wrong with it is shown.
        if (p->damage) {
            out["presets"].push_back({{"preset", p->presetNum}, {"damaged", *p->damage}});
            continue;
        }
        nlohmann::ordered_json preset{{"preset", p->presetNum}, {"title", p->presetTitle}};
        // update overwrites equal keys, so a setting keyed "preset" or "title" would replace the
        // value set above.
        preset.update(presetSettingsJson(*p));
        out["presets"].push_back(preset);
    }
    out["pedal"] = pedalSettingsJson(looper);
    return out;
}

// The setting keys follow the table by themselves, but the sentence naming the numeric ones is
// written by hand and has to change along with isNumber.
std::string settingsJsonKeys() {
    return "Each preset's object holds preset (its number), title, the settings " +
           keysOf(SettingScope::Preset) +
           " and loops (whether loop 1 and loop 2 hold audio); the pedal object holds " +
           keysOf(SettingScope::Pedal) +
           ". Their values are the texts set takes (\"Trail\", \"x3\", \"on\", \"exp\"); "
           "measures, beats, note, fade_length and midi_channel are numbers. The global "
           "object keeps the superblock's settings as numbers, under the card's own field names "
           "in snake case (VersionNum as version_num, AUTOZero as auto_zero).";
}
