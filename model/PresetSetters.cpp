// SPDX-License-Identifier: GPL-3.0-or-later
// The setter family of a preset over its settings table: change test, attribute, write-through
// to the slot header (and to the superblock for the blank canvas), signal, diagnostic.
#include "DiskIO/system/Diagnostics.h"
#include "model/LooperHW.h"
#include "model/ModelMessages.h"
#include "model/ModelPopup.h"
#include "model/Preset.h"
#include "model/SettingChange.h"

#include <iostream>

namespace PS = PresetSettings;

bool Preset::writeSetting(const PresetSetting& setting) {
    if (!writes())
        return true;
    // The blank canvas's superblock mirror and its slot header are one change.
    const CardEdit scope = edit();
    const std::int64_t stored = storedForm(setting);
    if (presetNum == 0 && setting.mirror)
        parent->changeSetting(*setting.mirror, stored);
    storeSetting(setting);
    if (!commit())
        return false;
    const std::int64_t value = attributeValue(setting);
    if (const auto* signal = std::get_if<void (Preset::*)(int)>(&setting.signal))
        emit(this->**signal)(static_cast<int>(value));
    else if (const auto* signal = std::get_if<void (Preset::*)(bool)>(&setting.signal))
        emit(this->**signal)(value != 0);
    return true;
}

bool Preset::changes(const PresetSetting& setting, std::int64_t attribute, bool force) const {
    switch (setting.change) {
    case ChangeTest::Always:
        return true;
    case ChangeTest::DiffersOrForced:
        if (force)
            return true;
        break;
    case ChangeTest::Differs:
        break;
    }
    return attribute != attributeValue(setting);
}

bool Preset::change(const PresetSetting& setting, std::int64_t attribute, bool force) {
    if (!changes(setting, attribute, force))
        return false;
    assign(setting, attribute);
    writeSetting(setting);
    diagnostic(std::string(setting.label) + ": " + describe(setting));
    return true;
}

void Preset::setStopMode(int value) {
    change(PS::StopMode, value);
}

void Preset::setArmMode(int value) {
    change(PS::ArmMode, value);
}

void Preset::setMultiplier(int index) {
    // The factor lays out the slot's layers: fixed while loop 2 holds audio, and while loop 1
    // holds audio that the new layout would cut or move.
    if (!multiplierRefusal(*this, index).empty() || !change(PS::Multiplier, index))
        return;
    if (presetInitialization)
        calcLoop1Lengths();
    else
        refreshLoopLengths();
}

bool Preset::refreshLoopLengths() {
    try {
        calcLoop1Lengths();
        return true;
    } catch (const std::exception& e) {
        Diagnostics::out() << "Loop lengths of preset " << presetNum << ": " << e.what()
                           << std::endl;
        ModelPopup::createPopup(ModelMessages::NO_LOOPER, ModelMessages::RECONNECT_LOOPER);
        return false;
    }
}

void Preset::setSyncEnable(bool value) {
    change(PS::SyncEnabled, value);
}

void Preset::setSeries(bool value) {
    change(PS::SeriesMode, value);
}

void Preset::setSplit(bool value) {
    change(PS::SplitMode, value);
}

void Preset::setClick(bool value) {
    change(PS::ClickKill, value);
}

void Preset::setAgingActive(bool value) {
    change(PS::AgingActive, value);
}

void Preset::setAgingUIValue(std::int64_t value) {
    agingUIValue = value;
    setAgingActive(value != NO_AGING);
    writeSetting(PS::AgingUIValue);
    diagnostic("Aging Value: " + (value == NO_AGING ? std::string("No Aging")
                                  : value == 11     ? std::string("EXP")
                                                    : std::to_string(value)));
}

void Preset::setExpMap(int value) {
    change(PS::ExpMap, value);
}

void Preset::setVarExpMap(int value) {
    change(PS::VarExpMap, value);
}

// A value outside RateMappings is ignored.
void Preset::setRateMap(int value) {
    if (value < PS::RateMap.range.min || value > PS::RateMap.range.max)
        return;
    change(PS::RateMap, value);
}

void Preset::setInterval(int value, bool force) {
    change(PS::Interval, value, force);
}

void Preset::setMeasuresIn(std::int64_t value, bool force) {
    change(PS::MeasuresIn, value, force);
}

// The stored tick count follows a new time signature: the measures are written again after it.
void Preset::setBeatsIn(std::int64_t value) {
    if (!changes(PS::BeatsIn, value, false))
        return;
    BeatsIn = value;
    // The beats and the tick count that follows them are one change.
    const CardEdit scope = edit();
    if (writeSetting(PS::BeatsIn))
        setMeasuresIn(MeasuresIn, true);
    diagnostic("Beats: " + std::to_string(value));
}

void Preset::setPrimaryBeat(std::int64_t noteValue, bool force) {
    const int code = beatCodeForNote(noteValue);
    if (!changes(PS::PrimaryBeat, code, force))
        return;
    PrimaryBeat = code;
    const CardEdit scope = edit();
    if (writeSetting(PS::PrimaryBeat))
        setMeasuresIn(MeasuresIn, true);
    diagnostic("Primary Beat: " + std::to_string(code));
}

void Preset::setFadeLength(std::int64_t value, bool force) {
    change(PS::FadeLength, value - 1, force);
}
