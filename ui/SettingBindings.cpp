// SPDX-License-Identifier: GPL-3.0-or-later
// The window's controls over the model's settings layer: every label, value text, group, rule
// and step name comes from SettingChoices and the changes of SettingChange.
#include "ui/SettingBindings.h"

#include "model/LooperHW.h"
#include "model/Preset.h"
#include "model/SettingChange.h"
#include "model/SettingChoices.h"
#include "ui/PresetSteps.h"

namespace {

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// The control's kind and values for a row.
SettingBinding shape(const SettingChoice& choice) {
    SettingBinding b;
    b.label = QString::fromUtf8(choice.label);
    const std::vector<std::string> texts = choice.valueTexts();
    switch (choice.kind) {
    case ValueKind::Switch:
        b.kind = SettingBinding::Kind::Switch;
        break;
    case ValueKind::Number:
    case ValueKind::MidiChannel:
        b.kind = SettingBinding::Kind::Number;
        b.min = choice.parse(texts.front()).value_or(0);
        b.max = choice.parse(texts.back()).value_or(0);
        // A typed number passes its first digits on the way: one step for the run.
        b.typed = true;
        break;
    default:
        b.kind = SettingBinding::Kind::Choice;
        for (const std::string& t : texts)
            if (const auto value = choice.parse(t)) {
                b.values.push_back(*value);
                b.texts << text(t);
            }
        break;
    }
    b.text = [&choice](std::int64_t value) { return text(choice.show(value)); };
    return b;
}

// The value as a user gives it: the model's text of it read back (a stored MIDI channel 0 is
// channel 16); a value without a text of its own stays as it is.
std::int64_t asGiven(const SettingChoice& choice, std::int64_t value) {
    return choice.parse(choice.show(value)).value_or(value);
}

QString owner(const Preset& preset) {
    return preset.presetNum == 0 ? QStringLiteral("blank canvas")
                                 : QStringLiteral("preset %1").arg(preset.presetNum);
}

SettingBinding presetBinding(Preset& preset, const SettingChoice& choice) {
    SettingBinding b = shape(choice);
    b.accessibleName = b.label + QStringLiteral(" of ") + owner(preset);
    Preset* p = &preset;
    const SettingChoice* c = &choice;
    b.value = [p, c] { return asGiven(*c, currentValue(*c, *p)); };
    b.change = [p, c, typed = b.typed](std::int64_t value) {
        PresetChange change;
        change.settings.push_back({c, value});
        change.continues = typed;
        const ChangeOutcome outcome = changePreset(*p, change);
        PresetSteps::tellRefused(outcome);
        return outcome.made();
    };
    if (choice.preset == &PresetSettings::Multiplier)
        b.refused = [p](std::int64_t value) {
            return text(multiplierRefusal(*p, static_cast<int>(value)));
        };
    return b;
}

SettingBinding pedalBinding(LooperHW& looper, const SettingChoice& choice) {
    SettingBinding b = shape(choice);
    b.accessibleName = b.label;
    LooperHW* l = &looper;
    const SettingChoice* c = &choice;
    b.value = [l, c] { return asGiven(*c, currentValue(*c, *l)); };
    b.change = [l, c](std::int64_t value) {
        const ChangeOutcome outcome = changePedal(*l, {{c, value}});
        PresetSteps::tellRefused(outcome);
        return outcome.made();
    };
    return b;
}

} // namespace

namespace SettingBindings {

std::vector<BindingGroup> presetGroups(Preset& preset) {
    std::vector<BindingGroup> groups;
    for (const char* name : SettingChoices::groups(SettingScope::Preset)) {
        BindingGroup group{QString::fromUtf8(name), {}};
        for (const SettingChoice& choice : SettingChoices::all())
            if (choice.scope == SettingScope::Preset && !choice.inPanelRow &&
                std::string_view(choice.group) == name)
                group.settings.push_back(presetBinding(preset, choice));
        if (!group.settings.empty())
            groups.push_back(std::move(group));
    }
    return groups;
}

SettingBinding multiplier(Preset& preset) {
    SettingBinding b = presetBinding(preset, *SettingChoices::byOption("multiplier"));
    b.toolTip = QStringLiteral("Loop 2's length as a multiple of loop 1's");
    return b;
}

std::vector<BindingGroup> pedalGroups(LooperHW& looper) {
    std::vector<BindingGroup> groups;
    for (const char* name : SettingChoices::groups(SettingScope::Pedal)) {
        BindingGroup group{QString::fromUtf8(name), {}};
        for (const SettingChoice& choice : SettingChoices::all())
            if (choice.scope == SettingScope::Pedal && std::string_view(choice.group) == name)
                group.settings.push_back(pedalBinding(looper, choice));
        groups.push_back(std::move(group));
    }
    return groups;
}

} // namespace SettingBindings
