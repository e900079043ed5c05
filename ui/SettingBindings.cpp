// SPDX-License-Identifier: GPL-3.0-or-later
// FIXME(model): a stand-in over today's settings table until the model's settings layer lands.
#include "ui/SettingBindings.h"

#include "model/LooperHW.h"
#include "model/Preset.h"
#include "model/SettingsTable.h"

namespace {

namespace PS = PresetSettings;
namespace LS = LooperSettings;

SettingBinding presetBinding(Preset& preset, const PresetSetting& row) {
    SettingBinding b;
    b.label = QString::fromUtf8(row.label);
    b.accessibleName = b.label + QStringLiteral(" of preset %1").arg(preset.presetNum);
    if (!row.vocabulary.empty()) {
        b.kind = SettingBinding::Kind::Choice;
        for (std::size_t i = 0; i < row.vocabulary.size(); ++i) {
            b.values.push_back(static_cast<std::int64_t>(i));
            b.texts << QString::fromUtf8(row.vocabulary[i]);
        }
    } else if (std::holds_alternative<bool Preset::*>(row.attribute)) {
        b.kind = SettingBinding::Kind::Switch;
    } else {
        b.kind = SettingBinding::Kind::Number;
        b.min = row.range.min;
        b.max = row.range.max;
        b.typed = true;
    }
    const PresetSetting* r = &row;
    Preset* p = &preset;
    b.value = [p, r] { return p->settingValue(*r); };
    b.change = [p, r, typed = b.typed](std::int64_t v) {
        CardEdit edit = p->settingEdit(r->label, p->settingValue(*r), v, typed);
        return p->made(edit, [&] { p->changeSetting(*r, v); });
    };
    return b;
}

SettingBinding pedalBinding(LooperHW& looper, const LooperSetting& row, const char* label) {
    SettingBinding b;
    b.label = QString::fromUtf8(label);
    b.accessibleName = b.label;
    if (!row.vocabulary.empty()) {
        b.kind = SettingBinding::Kind::Choice;
        for (std::size_t i = 0; i < row.vocabulary.size(); ++i) {
            b.values.push_back(static_cast<std::int64_t>(i));
            b.texts << QString::fromUtf8(row.vocabulary[i]);
        }
    } else if (row.range.max == 1) {
        b.kind = SettingBinding::Kind::Switch;
    } else {
        b.kind = SettingBinding::Kind::Number;
        b.min = 1;
        b.max = 16;
    }
    const LooperSetting* r = &row;
    LooperHW* l = &looper;
    const bool channel = r == &LS::MidiChannel;
    b.value = [l, r, channel] {
        const std::int64_t v = l->settingValue(*r);
        return channel && v % 16 == 0 ? 16 : v;
    };
    b.change = [l, r, label](std::int64_t v) {
        Change change;
        change.preset = GLOBAL_SETTINGS;
        change.setting = label;
        change.from = std::to_string(l->settingValue(*r));
        change.to = std::to_string(v);
        l->edits().takeRefusal();
        CardEdit edit(l->edits(), std::move(change));
        l->changeSetting(*r, v);
        return !l->edits().hasRefusal();
    };
    return b;
}

} // namespace

namespace SettingBindings {

std::vector<BindingGroup> presetGroups(Preset& preset) {
    const auto of = [&](std::initializer_list<const PresetSetting*> rows) {
        std::vector<SettingBinding> out;
        for (const PresetSetting* row : rows)
            out.push_back(presetBinding(preset, *row));
        return out;
    };
    return {
        {QStringLiteral("Playback"),
         of({&PS::StopMode, &PS::ArmMode, &PS::FadeLength, &PS::SyncEnabled, &PS::SeriesMode,
             &PS::SplitMode, &PS::ClickKill})},
        {QStringLiteral("Loop 2"), {multiplier(preset)}},
        {QStringLiteral("Speed and pitch"), of({&PS::RateMap, &PS::Interval})},
        {QStringLiteral("Expression"), of({&PS::ExpMap, &PS::VarExpMap})},
        {QStringLiteral("Aging"), of({&PS::AgingUIValue})},
    };
}

SettingBinding multiplier(Preset& preset) {
    SettingBinding b = presetBinding(preset, PS::Multiplier);
    Preset* p = &preset;
    b.fixed = [p] {
        return p->loopRec[1] ? QStringLiteral("Loop 2 holds audio: erase it to change this")
                             : QString();
    };
    return b;
}

std::vector<BindingGroup> pedalGroups(LooperHW& looper) {
    return {
        {QStringLiteral("MIDI"),
         {pedalBinding(looper, LS::MidiChannel, "MIDI channel"),
          pedalBinding(looper, LS::SyncOD, "Sync/overdub"),
          pedalBinding(looper, LS::MidiStartRec, "MIDI start: record"),
          pedalBinding(looper, LS::MidiStartPlay, "MIDI start: play"),
          pedalBinding(looper, LS::MidiStopActive, "MIDI stop"),
          pedalBinding(looper, LS::acceptProgramChange, "Program change"),
          pedalBinding(looper, LS::IgnoreMIDI, "Ignore MIDI"),
          pedalBinding(looper, LS::IgnoreMIDIClock, "Ignore MIDI clock")}},
        {QStringLiteral("Pedal"),
         {pedalBinding(looper, LS::RemoteMapping, "Remote switch"),
          pedalBinding(looper, LS::ColorBlindMode, "Colour-blind mode"),
          pedalBinding(looper, LS::Mix, "Mono mix"),
          pedalBinding(looper, LS::AUTOZero, "Auto zero")}},
    };
}

} // namespace SettingBindings
