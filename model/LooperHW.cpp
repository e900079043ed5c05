// SPDX-License-Identifier: GPL-3.0-or-later
// The looper's global settings: the superblock fields and option-word bits, their setters and
// the write-back of the superblock.
#include "model/LooperHW.h"

#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/RecordMerge.h"
#include "DiskIO/system/Diagnostics.h"
#include "model/ModelMessages.h"
#include "model/ModelPopup.h"
#include "model/Preset.h"

#include <algorithm>
#include <iostream>

namespace {

// A setting decoded from its field of the option words.
struct DecodedBits {
    std::int64_t LooperHW::*attribute;
    const char* setting;
};

// The option-word settings decoded every time a looper is built.
const DecodedBits ALWAYS_DECODED[] = {
    {&LooperHW::Mix, "Mix"},
    {&LooperHW::RemoteStutter, "RemoteStutter"},
    {&LooperHW::AUTOZero, "AUTOZero"},
    {&LooperHW::KErase, "KErase"},
    {&LooperHW::IgnoreMIDI, "IgnoreMIDI"},
    {&LooperHW::SlotValid, "SlotValid"},
    {&LooperHW::acceptProgramChange, "acceptProgramChange"},
    {&LooperHW::ColorBlindMode, "ColorBlindMode"},
    {&LooperHW::MidiStartRec, "MidiStartRec"},
    {&LooperHW::MidiStartPlay, "MidiStartPlay"},
    {&LooperHW::MidiStopActive, "MidiStopActive"},
    {&LooperHW::SyncOD, "SyncOD"},
    {&LooperHW::IgnoreMIDIClock, "IgnoreMIDIClock"},
    {&LooperHW::EraseOther, "EraseOther"},
};

// The blank-canvas settings that are plain copies of their bits.
const DecodedBits BLANK_CANVAS_DECODED[] = {
    {&LooperHW::MidiPrimaryBeat, "MidiPrimaryBeat"},
    {&LooperHW::RateInterval, "RateInterval"},
    {&LooperHW::RateMap, "RateMap"},
    {&LooperHW::ExpMap, "ExpMap"},
    {&LooperHW::VarExpMap, "VarExpMap"},
    {&LooperHW::ClickKill, "ClickKill"},
    {&LooperHW::AgingActive, "AgingActive"},
    {&LooperHW::SyncEnabled, "SyncEnabled"},
    {&LooperHW::SeriesMode, "SeriesMode"},
    {&LooperHW::SplitMode, "SplitMode"},
    {&LooperHW::ArmMode, "ArmMode"},
    {&LooperHW::StopMode, "StopMode"},
};

// Row of the remote-mapping table: KErase, RemoteStutter, EraseOther.
struct RemoteRow {
    std::int64_t kErase, remoteStutter, eraseOther;
};
constexpr RemoteRow REMOTE_ROWS[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}};

} // namespace

LooperHW::~LooperHW() = default;

Change LooperHW::globalSettingsChange() const {
    Change change;
    change.preset = GLOBAL_SETTINGS;
    change.what = "Global settings";
    return change;
}

std::pair<const char*, BitVector> LooperHW::optionWord(std::string_view setting) const {
    for (const auto& [field, type] :
         {std::pair{"BootOptions", &DiskSectorLayout::BootOptionsType()},
          std::pair{"BootOptions2", &DiskSectorLayout::BootOptions2Type()}}) {
        BitVector word = type->makeInstance();
        if (word.hasField(setting)) {
            word.setFromInt(superBlock[field].toInt());
            return {field, std::move(word)};
        }
    }
    throw std::out_of_range("No option word holds the setting " + std::string(setting));
}

std::int64_t LooperHW::getOption(std::string_view setting) const {
    return optionWord(setting).second.get(setting);
}

void LooperHW::putOption(std::string_view setting, std::int64_t value) {
    auto [field, word] = optionWord(setting);
    const std::int64_t lowBits = (std::int64_t{1} << word.fieldInfo(setting).width) - 1;
    word.set(setting, value & lowBits);
    superBlock[field] = word.IntValue();
}

void LooperHW::setWholeField(const char* field, std::int64_t stored) {
    superBlock[field] = stored;
}

void LooperHW::changed(const std::string& what, const std::string& value) const {
    Diagnostics::out() << "Changed Global Settings: " << what << ":: " << value << std::endl;
}

void LooperHW::storeBits(std::int64_t& attribute, const char* setting, std::int64_t value) {
    attribute = value;
    putOption(setting, value);
    changed(setting, std::to_string(value));
}

void LooperHW::setGroupA(std::int64_t& attribute, const char* setting, std::int64_t value) {
    storeBits(attribute, setting, value);
    commit();
}

void LooperHW::endGroupB(bool doCommit) {
    makeSlotValid();
    if (doCommit)
        commit();
}

void LooperHW::setGroupB(std::int64_t& attribute, const char* setting, std::int64_t value,
                         bool doCommit) {
    storeBits(attribute, setting, value);
    endGroupB(doCommit);
}

void LooperHW::setGroupC(std::int64_t& attribute, const char* setting, std::int64_t value,
                         bool doCommit) {
    storeBits(attribute, setting, value);
    if (doCommit)
        commit();
}

void LooperHW::setMidiChannel(std::int64_t channel) {
    MidiChannel = channel;
    setWholeField("MIDIChannel", ((channel % 16) + 16) % 16);
    changed("MIDIChannel", std::to_string(channel));
    commit();
}

void LooperHW::setSyncOD(std::int64_t value) {
    setGroupA(SyncOD, "SyncOD", value);
}
void LooperHW::setBaseSampleRate(std::int64_t value) {
    setGroupA(RateMap, "RateMap", value);
}
void LooperHW::setMidiStopActive(std::int64_t value) {
    setGroupA(MidiStopActive, "MidiStopActive", value);
}
void LooperHW::setMidiStartPlay(std::int64_t value) {
    setGroupA(MidiStartPlay, "MidiStartPlay", value);
}
void LooperHW::setMidiStartRec(std::int64_t value) {
    setGroupA(MidiStartRec, "MidiStartRec", value);
}
void LooperHW::setColorBlindMode(std::int64_t value) {
    setGroupA(ColorBlindMode, "ColorBlindMode", value);
}
void LooperHW::setAcceptProgramChange(std::int64_t value) {
    setGroupA(acceptProgramChange, "acceptProgramChange", value);
}
void LooperHW::setIgnoreMIDI(std::int64_t value) {
    setGroupA(IgnoreMIDI, "IgnoreMIDI", value);
}

void LooperHW::setAgingUIValue(std::int64_t value, bool doCommit) {
    AgingUIValue = value;
    setWholeField("AgingUIValue", value);
    changed("AgingUIValue", std::to_string(value));
    endGroupB(doCommit);
}
void LooperHW::setMidiBeatsPerMeasure(std::int64_t value, bool doCommit) {
    MidiBeatsPerMeasure = value;
    setWholeField("MidiBeatsPerMeasure", value);
    changed("MidiBeatsPerMeasure", std::to_string(value));
    endGroupB(doCommit);
}
void LooperHW::setMultiplier(std::int64_t factor, bool doCommit) {
    Multiplier = factor;
    setWholeField("Multiplier", factor);
    changed("Multiplier", std::to_string(factor));
    endGroupB(doCommit);
}
void LooperHW::setFadeLength(std::int64_t length, bool doCommit) {
    FadeLength = length - 1;
    setWholeField("FadeLength", FadeLength);
    changed("FadeLength", std::to_string(FadeLength));
    endGroupB(doCommit);
}
void LooperHW::setPrimaryBeat(std::int64_t beatCode, bool doCommit) {
    setGroupB(MidiPrimaryBeat, "MidiPrimaryBeat", beatCode, doCommit);
}
void LooperHW::setRateInterval(std::int64_t storedInterval, bool doCommit) {
    setGroupB(RateInterval, "RateInterval", storedInterval, doCommit);
}
void LooperHW::setExpMap(std::int64_t value, bool doCommit) {
    setGroupB(ExpMap, "ExpMap", value, doCommit);
}
void LooperHW::setVarExpMap(std::int64_t value, bool doCommit) {
    setGroupB(VarExpMap, "VarExpMap", value, doCommit);
}
void LooperHW::setClickKill(std::int64_t value, bool doCommit) {
    setGroupB(ClickKill, "ClickKill", value, doCommit);
}
void LooperHW::setAgingActive(std::int64_t value, bool doCommit) {
    setGroupB(AgingActive, "AgingActive", value, doCommit);
}
void LooperHW::setSyncEnabled(std::int64_t value, bool doCommit) {
    setGroupB(SyncEnabled, "SyncEnabled", value, doCommit);
}
void LooperHW::setSeriesMode(std::int64_t value, bool doCommit) {
    setGroupB(SeriesMode, "SeriesMode", value, doCommit);
}
void LooperHW::setSplitMode(std::int64_t value, bool doCommit) {
    setGroupB(SplitMode, "SplitMode", value, doCommit);
}
void LooperHW::setArmMode(std::int64_t value, bool doCommit) {
    setGroupB(ArmMode, "ArmMode", value, doCommit);
}
void LooperHW::setStopMode(std::int64_t value, bool doCommit) {
    setGroupB(StopMode, "StopMode", value, doCommit);
}

void LooperHW::setKErase(std::int64_t value, bool doCommit) {
    setGroupC(KErase, "KErase", value, doCommit);
}
void LooperHW::setAUTOZero(std::int64_t value, bool doCommit) {
    setGroupC(AUTOZero, "AUTOZero", value, doCommit);
}
void LooperHW::setRemote(std::int64_t value, bool doCommit) {
    setGroupC(RemoteStutter, "RemoteStutter", value, doCommit);
}
void LooperHW::setMix(std::int64_t value, bool doCommit) {
    setGroupC(Mix, "Mix", value, doCommit);
}
void LooperHW::setIgnoreMIDIClock(std::int64_t value, bool doCommit) {
    setGroupC(IgnoreMIDIClock, "IgnoreMIDIClock", value, doCommit);
}
void LooperHW::setEraseOther(std::int64_t value, bool doCommit) {
    setGroupC(EraseOther, "EraseOther", value, doCommit);
}

void LooperHW::setRemoteMapping(std::int64_t index) {
    if (index == RemoteMapping)
        return;
    RemoteMapping = index;
    const std::size_t row = index >= 0 && index <= 3 ? static_cast<std::size_t>(index) : 4;
    setKErase(REMOTE_ROWS[row].kErase, false);
    setRemote(REMOTE_ROWS[row].remoteStutter, false);
    setEraseOther(REMOTE_ROWS[row].eraseOther, false);
    commit();
    changed("RemoteMapping", RemoteMappings[row]);
}

void LooperHW::makeSlotValid() {
    SlotValid = 1;
    putOption("SlotValid", 1);
}

bool LooperHW::commit() {
    if (readOnly)
        return false; // the change stays in memory
    NamedItems written = superBlock;
    bool othersChanged = false;
    try {
        CardEdit edit(*edits_, globalSettingsChange());
        edit.beforeWrite();
        written = looperData->getSuperBlock();
        othersChanged = !sameFields(written, superBlockOnCard_);
        if (othersChanged)
            applyDifferences(superBlockOnCard_, superBlock, written);
        else
            written = superBlock;
        looperData->writeSuperBlock(written, !loading_);
    } catch (const EditRefused& e) {
        edits_->refused(e);
        return false;
    } catch (const std::exception& e) {
        superBlockCommitFailed(e);
        return false;
    }
    superBlockOnCard_ = written;
    if (othersChanged) {
        // Another program changed other settings since they were read: the model takes them.
        superBlock = written;
        decodeGlobalSettings();
        if (SlotValid == 1)
            decodeSavedBlankCanvas();
    }
    wroteWhileLoading(nullptr);
    Diagnostics::out() << "Committed" << std::endl;
    return true;
}

void LooperHW::superBlockCommitFailed(const std::exception& e) {
    std::cerr << "Superblock commit failed: " << e.what() << std::endl;
    ModelPopup::failedWrite(ModelMessages::PROBLEM_SAVING_SETTINGS,
                            ModelMessages::RECONNECT_LOOPER);
}

void LooperHW::wroteWhileLoading(Preset* preset) {
    if (!loading_)
        return;
    if (!preset)
        superBlockWrittenWhileLoading_ = true;
    else if (std::find(presetsWrittenWhileLoading_.begin(), presetsWrittenWhileLoading_.end(),
                       preset) == presetsWrittenWhileLoading_.end())
        presetsWrittenWhileLoading_.push_back(preset);
}

void LooperHW::flushLoadingWrites() {
    loading_ = false;
    if (!superBlockWrittenWhileLoading_ && presetsWrittenWhileLoading_.empty())
        return;
    try {
        looperData->flush();
    } catch (const std::exception& e) {
        if (superBlockWrittenWhileLoading_)
            superBlockCommitFailed(e);
        for (Preset* preset : presetsWrittenWhileLoading_)
            preset->commitFailed(e);
    }
    superBlockWrittenWhileLoading_ = false;
    presetsWrittenWhileLoading_.clear();
}

void LooperHW::commitAll() {
    commit();
    for (auto& preset : Presets)
        preset->commit();
}

std::int64_t LooperHW::getBootOptions() const {
    return superBlock["BootOptions"].toInt();
}

std::vector<std::string> LooperHW::getPresetTitles() const {
    std::vector<std::string> titles;
    for (const auto& preset : Presets)
        titles.push_back(preset->presetTitle);
    return titles;
}

std::string LooperHW::toString() const {
    return "LooperHW('" + looperName + "', " + looperData->toString() + ")";
}

void LooperHW::decodeGlobalSettings() {
    versionNum = superBlock["VersionNum"].toInt();
    MidiChannel = superBlock["MIDIChannel"].toInt();
    for (const DecodedBits& row : ALWAYS_DECODED)
        this->*row.attribute = getOption(row.setting);
    RemoteMapping = EraseOther == 1 ? 4 : KErase * 2 + RemoteStutter;
}

// The blank-canvas settings as the superblock holds them, without preset 0 to receive them.
void LooperHW::decodeSavedBlankCanvas() {
    AgingUIValue = superBlock["AgingUIValue"].toInt();
    Multiplier = superBlock["Multiplier"].toInt();
    MidiBeatsPerMeasure = superBlock["MidiBeatsPerMeasure"].toInt();
    FadeLength = superBlock["FadeLength"].toInt();
    for (const DecodedBits& row : BLANK_CANVAS_DECODED)
        this->*row.attribute = getOption(row.setting);
}
