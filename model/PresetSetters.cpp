// SPDX-License-Identifier: GPL-3.0-or-later
// The setter family of a preset: change test, attribute, write-through to the slot header
// (and to the superblock for the blank canvas), signal, diagnostic.
#include "DiskIO/system/Diagnostics.h"
#include "model/LooperHW.h"
#include "model/ModelMessages.h"
#include "model/ModelPopup.h"
#include "model/Preset.h"

#include <iostream>

namespace {

const auto NO_MIRROR = [](LooperHW&) {};

std::string onOff(bool value) {
    return value ? "On" : "Off";
}

} // namespace

template <class Mirror, class Store, class Signal>
bool Preset::writeSetting(Mirror mirror, Store store, Signal signal) {
    if (!writes())
        return true;
    // The blank canvas's superblock mirror and its slot header are one change.
    const CardEdit scope = edit();
    if (presetNum == 0)
        mirror(*parent);
    store();
    if (!commit())
        return false;
    signal();
    return true;
}

void Preset::setStopMode(int value) {
    if (value == stopMode)
        return;
    stopMode = value;
    writeSetting([value](LooperHW& l) { l.setStopMode(value); },
                 [&] { setFlag("StopMode", value); }, [this] { emit stopChanged(stopMode); });
    diagnostic(std::string("Stop Mode: ") + tableText(StopModes, value));
}

void Preset::setArmMode(int value) {
    if (value == armMode)
        return;
    armMode = value;
    writeSetting([value](LooperHW& l) { l.setArmMode(value); }, [&] { setFlag("ArmMode", value); },
                 [this] { emit armChanged(armMode); });
    diagnostic(std::string("Arm Mode: ") + tableText(ArmModes, value));
}

void Preset::setMultiplier(int index) {
    if (index == multiplier || loopRec[1])
        return;
    multiplier = index;
    const std::int64_t factor = factorForMultiplierIndex(index);
    writeSetting([factor](LooperHW& l) { l.setMultiplier(factor); },
                 [&] {
                     setField("Multiplier", factor);
                     storedFactor_ = factor;
                 },
                 [this] { emit multiChanged(multiplier); });
    try {
        calcLoop1Lengths();
    } catch (const std::exception& e) {
        if (presetInitialization)
            throw;
        Diagnostics::out() << "Loop lengths of preset " << presetNum << ": " << e.what()
                           << std::endl;
        ModelPopup::createPopup(ModelMessages::NO_LOOPER, ModelMessages::RECONNECT_LOOPER);
    }
    diagnostic(std::string("Multiplier: ") + tableText(Multipliers, index));
}

void Preset::setSyncEnable(bool value) {
    if (value == syncEnabled)
        return;
    syncEnabled = value;
    writeSetting([value](LooperHW& l) { l.setSyncEnabled(value); },
                 [&] { setFlag("SyncEnabled", value); }, [this] { emit syncChanged(syncEnabled); });
    diagnostic("Sync: " + onOff(value));
}

void Preset::setSeries(bool value) {
    if (value == series)
        return;
    series = value;
    writeSetting([value](LooperHW& l) { l.setSeriesMode(value); },
                 [&] { setFlag("SeriesMode", value); }, [this] { emit seriesChanged(series); });
    diagnostic("Series: " + onOff(value));
}

void Preset::setSplit(bool value) {
    if (value == split)
        return;
    split = value;
    writeSetting([value](LooperHW& l) { l.setSplitMode(value); },
                 [&] { setFlag("SplitMode", value); }, [this] { emit splitChanged(split); });
    diagnostic("Split: " + onOff(value));
}

void Preset::setClick(bool value) {
    if (value == ClickKill)
        return;
    ClickKill = value;
    writeSetting([value](LooperHW& l) { l.setClickKill(value); },
                 [&] { setFlag("ClickKill", value); }, [this] { emit clickChanged(ClickKill); });
    diagnostic("Click Kill: " + onOff(value));
}

void Preset::setAgingActive(bool value) {
    agingActive = value;
    writeSetting([value](LooperHW& l) { l.setAgingActive(value); },
                 [&] { setFlag("AgingActive", value); }, [] {});
    diagnostic("Aging: " + onOff(value));
}

void Preset::setAgingUIValue(std::int64_t value) {
    agingUIValue = value;
    setAgingActive(value != NO_AGING);
    writeSetting([value](LooperHW& l) { l.setAgingUIValue(value); },
                 [&] { setField("AgingUIValue", value); }, [] {});
    diagnostic("Aging Value: " + (value == NO_AGING ? std::string("No Aging")
                                  : value == 11     ? std::string("EXP")
                                                    : std::to_string(value)));
}

void Preset::setExpMap(int value) {
    if (value == ExpMap)
        return;
    ExpMap = value;
    writeSetting([value](LooperHW& l) { l.setExpMap(value); }, [&] { setFlag("ExpMap", value); },
                 [this] { emit expMapChanged(ExpMap); });
    diagnostic(std::string("Expression Map: ") + tableText(ExpMappings, value));
}

void Preset::setVarExpMap(int value) {
    if (value == VarExpMap)
        return;
    VarExpMap = value;
    writeSetting([value](LooperHW& l) { l.setVarExpMap(value); },
                 [&] { setFlag("VarExpMap", value); },
                 [this] { emit varExpMapChanged(VarExpMap); });
    diagnostic(std::string("Varispeed Expression Map: ") + tableText(ExpMappings, value));
}

void Preset::setRateMap(int value) {
    if (value == RateMap || value < 0 || value > 2)
        return;
    RateMap = value;
    writeSetting([value](LooperHW& l) { l.setBaseSampleRate(value); },
                 [&] { setFlag("BaseSampleRate", value); }, [this] { emit rateChanged(RateMap); });
    diagnostic(std::string("Base Sample Rate: ") + tableText(RateMappings, value));
}

void Preset::setInterval(int value, bool force) {
    if (value == Interval && !force)
        return;
    Interval = value;
    const std::int64_t stored = std::int64_t{Interval} + 1;
    writeSetting([stored](LooperHW& l) { l.setRateInterval(stored); },
                 [&] { setFlag("RateInterval", stored); },
                 [this] { emit intervalChanged(Interval); });
    diagnostic(std::string("Rate Interval: ") + tableText(RateIntervals, value));
}

void Preset::setMeasuresIn(std::int64_t value, bool force) {
    if (value == MeasuresIn && !force)
        return;
    MeasuresIn = value;
    writeSetting(
        NO_MIRROR,
        [this] {
            MidiTicks = MeasuresIn * BeatsIn * ticksPerBeat(PrimaryBeat);
            setField("MidiTicksPerLoop", MidiTicks);
        },
        [this] { emit measuresInChanged(static_cast<int>(MeasuresIn)); });
    diagnostic("Measures: " + std::to_string(value));
}

void Preset::setBeatsIn(std::int64_t value) {
    if (value == BeatsIn)
        return;
    BeatsIn = value;
    // The beats and the tick count that follows them are one change.
    const CardEdit scope = edit();
    const bool written = writeSetting([value](LooperHW& l) { l.setMidiBeatsPerMeasure(value); },
                                      [&] { setField("MidiBeatsPerMeasure", value); },
                                      [this] { emit beatsInChanged(static_cast<int>(BeatsIn)); });
    // The stored tick count follows the new beats.
    if (written)
        setMeasuresIn(MeasuresIn, true);
    diagnostic("Beats: " + std::to_string(value));
}

void Preset::setPrimaryBeat(std::int64_t noteValue, bool force) {
    const int code = beatCodeForNote(noteValue);
    if (code == PrimaryBeat && !force)
        return;
    PrimaryBeat = code;
    const CardEdit scope = edit();
    const bool written = writeSetting([code](LooperHW& l) { l.setPrimaryBeat(code); },
                                      [&] { setFlag("MidiPrimaryBeat", code); },
                                      [this] { emit primaryBeatChanged(PrimaryBeat); });
    if (written)
        setMeasuresIn(MeasuresIn, true);
    diagnostic("Primary Beat: " + std::to_string(code));
}

void Preset::setFadeLength(std::int64_t value, bool force) {
    const std::int64_t stored = value - 1;
    if (stored == FadeLength && !force)
        return;
    FadeLength = stored;
    writeSetting([value](LooperHW& l) { l.setFadeLength(value); },
                 [&] { setField("FadeLength", stored); }, [] {});
    diagnostic("Fade Length: " + std::to_string(value));
}
