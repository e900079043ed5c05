// The looper's global settings: the superblock fields and option-word bits, their setters and
// the write-back of the superblock.
#include "model/LooperHW.h"

#include "DiskIO/system/Diagnostics.h"
#include "model/ModelMessages.h"
#include "model/ModelPopup.h"
#include "model/OptionBits.h"
#include "model/Preset.h"

#include <iostream>

namespace {

using namespace OptionBit;

const char* wordName(int word) {
    return word == 0 ? "BootOptions" : "BootOptions2";
}

struct DecodedBits {
    std::int64_t LooperHW::*attribute;
    const Bits& bits;
};

// The option-word settings decoded every time a looper is built.
const DecodedBits ALWAYS_DECODED[] = {
    {&LooperHW::Mix, MIX},
    {&LooperHW::RemoteStutter, REMOTE_STUTTER},
    {&LooperHW::AUTOZero, AUTO_ZERO},
    {&LooperHW::KErase, K_ERASE},
    {&LooperHW::IgnoreMIDI, IGNORE_MIDI},
    {&LooperHW::SlotValid, SLOT_VALID},
    {&LooperHW::acceptProgramChange, ACCEPT_PROGRAM_CHANGE},
    {&LooperHW::ColorBlindMode, COLOR_BLIND_MODE},
    {&LooperHW::MidiStartRec, MIDI_START_REC},
    {&LooperHW::MidiStartPlay, MIDI_START_PLAY},
    {&LooperHW::MidiStopActive, MIDI_STOP_ACTIVE},
    {&LooperHW::SyncOD, SYNC_OD},
    {&LooperHW::IgnoreMIDIClock, IGNORE_MIDI_CLOCK},
    {&LooperHW::EraseOther, ERASE_OTHER},
};

// The blank-canvas settings that are plain copies of their bits.
const DecodedBits BLANK_CANVAS_DECODED[] = {
    {&LooperHW::MidiPrimaryBeat, MIDI_PRIMARY_BEAT},
    {&LooperHW::RateInterval, RATE_INTERVAL},
    {&LooperHW::RateMap, RATE_MAP},
    {&LooperHW::ExpMap, EXP_MAP},
    {&LooperHW::VarExpMap, VAR_EXP_MAP},
    {&LooperHW::ClickKill, CLICK_KILL},
    {&LooperHW::AgingActive, AGING_ACTIVE},
    {&LooperHW::SyncEnabled, SYNC_ENABLED},
    {&LooperHW::SeriesMode, SERIES_MODE},
    {&LooperHW::SplitMode, SPLIT_MODE},
    {&LooperHW::ArmMode, ARM_MODE},
    {&LooperHW::StopMode, STOP_MODE},
};

// Row of the remote-mapping table: KErase, RemoteStutter, EraseOther.
struct RemoteRow {
    std::int64_t kErase, remoteStutter, eraseOther;
};
constexpr RemoteRow REMOTE_ROWS[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}};

} // namespace

LooperHW::~LooperHW() = default;

std::int64_t LooperHW::getBits(const OptionBits& bits) const {
    const std::uint64_t word = static_cast<std::uint64_t>(superBlock[wordName(bits.word)].toInt());
    const std::int64_t value =
        static_cast<std::int64_t>((word >> bits.shift) & ((1u << bits.width) - 1));
    return bits.inverted ? 1 - value : value;
}

void LooperHW::putBits(const OptionBits& bits, std::int64_t value) {
    const std::uint64_t mask = ((std::uint64_t{1} << bits.width) - 1) << bits.shift;
    std::uint64_t field = static_cast<std::uint64_t>(bits.inverted ? ~value : value);
    field = (field << bits.shift) & mask;
    Value& word = superBlock[wordName(bits.word)];
    word = static_cast<std::int64_t>((static_cast<std::uint64_t>(word.toInt()) & ~mask) | field);
}

void LooperHW::setWholeField(const char* field, std::int64_t stored) {
    superBlock[field] = stored;
}

void LooperHW::changed(const std::string& what, const std::string& value) const {
    Diagnostics::out() << "Changed Global Settings: " << what << ":: " << value << std::endl;
}

void LooperHW::storeBits(std::int64_t& attribute, const OptionBits& bits, std::int64_t value) {
    attribute = value;
    putBits(bits, value);
    changed(bits.name, std::to_string(value));
}

void LooperHW::setGroupA(std::int64_t& attribute, const OptionBits& bits, std::int64_t value) {
    storeBits(attribute, bits, value);
    commit();
}

void LooperHW::endGroupB(bool doCommit) {
    makeSlotValid();
    if (doCommit)
        commit();
}

void LooperHW::setGroupB(std::int64_t& attribute, const OptionBits& bits, std::int64_t value,
                         bool doCommit) {
    storeBits(attribute, bits, value);
    endGroupB(doCommit);
}

void LooperHW::setGroupC(std::int64_t& attribute, const OptionBits& bits, std::int64_t value,
                         bool doCommit) {
    storeBits(attribute, bits, value);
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
    setGroupA(SyncOD, SYNC_OD, value);
}
void LooperHW::setBaseSampleRate(std::int64_t value) {
    setGroupA(RateMap, RATE_MAP, value);
}
void LooperHW::setMidiStopActive(std::int64_t value) {
    setGroupA(MidiStopActive, MIDI_STOP_ACTIVE, value);
}
void LooperHW::setMidiStartPlay(std::int64_t value) {
    setGroupA(MidiStartPlay, MIDI_START_PLAY, value);
}
void LooperHW::setMidiStartRec(std::int64_t value) {
    setGroupA(MidiStartRec, MIDI_START_REC, value);
}
void LooperHW::setColorBlindMode(std::int64_t value) {
    setGroupA(ColorBlindMode, COLOR_BLIND_MODE, value);
}
void LooperHW::setAcceptProgramChange(std::int64_t value) {
    setGroupA(acceptProgramChange, ACCEPT_PROGRAM_CHANGE, value);
}
void LooperHW::setIgnoreMIDI(std::int64_t value) {
    setGroupA(IgnoreMIDI, IGNORE_MIDI, value);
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
    setGroupB(MidiPrimaryBeat, MIDI_PRIMARY_BEAT, beatCode, doCommit);
}
void LooperHW::setRateInterval(std::int64_t storedInterval, bool doCommit) {
    setGroupB(RateInterval, RATE_INTERVAL, storedInterval, doCommit);
}
void LooperHW::setExpMap(std::int64_t value, bool doCommit) {
    setGroupB(ExpMap, EXP_MAP, value, doCommit);
}
void LooperHW::setVarExpMap(std::int64_t value, bool doCommit) {
    setGroupB(VarExpMap, VAR_EXP_MAP, value, doCommit);
}
void LooperHW::setClickKill(std::int64_t value, bool doCommit) {
    setGroupB(ClickKill, CLICK_KILL, value, doCommit);
}
void LooperHW::setAgingActive(std::int64_t value, bool doCommit) {
    setGroupB(AgingActive, AGING_ACTIVE, value, doCommit);
}
void LooperHW::setSyncEnabled(std::int64_t value, bool doCommit) {
    setGroupB(SyncEnabled, SYNC_ENABLED, value, doCommit);
}
void LooperHW::setSeriesMode(std::int64_t value, bool doCommit) {
    setGroupB(SeriesMode, SERIES_MODE, value, doCommit);
}
void LooperHW::setSplitMode(std::int64_t value, bool doCommit) {
    setGroupB(SplitMode, SPLIT_MODE, value, doCommit);
}
void LooperHW::setArmMode(std::int64_t value, bool doCommit) {
    setGroupB(ArmMode, ARM_MODE, value, doCommit);
}
void LooperHW::setStopMode(std::int64_t value, bool doCommit) {
    setGroupB(StopMode, STOP_MODE, value, doCommit);
}

void LooperHW::setKErase(std::int64_t value, bool doCommit) {
    setGroupC(KErase, K_ERASE, value, doCommit);
}
void LooperHW::setAUTOZero(std::int64_t value, bool doCommit) {
    setGroupC(AUTOZero, AUTO_ZERO, value, doCommit);
}
void LooperHW::setRemote(std::int64_t value, bool doCommit) {
    setGroupC(RemoteStutter, REMOTE_STUTTER, value, doCommit);
}
void LooperHW::setMix(std::int64_t value, bool doCommit) {
    setGroupC(Mix, MIX, value, doCommit);
}
void LooperHW::setIgnoreMIDIClock(std::int64_t value, bool doCommit) {
    setGroupC(IgnoreMIDIClock, IGNORE_MIDI_CLOCK, value, doCommit);
}
void LooperHW::setEraseOther(std::int64_t value, bool doCommit) {
    setGroupC(EraseOther, ERASE_OTHER, value, doCommit);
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
    putBits(SLOT_VALID, 1);
}

bool LooperHW::commit() {
    if (readOnly)
        return false; // the change stays in memory
    try {
        looperData->writeSuperBlock(superBlock);
    } catch (const std::exception& e) {
        std::cerr << "Superblock commit failed: " << e.what() << std::endl;
        ModelPopup::failedWrite(ModelMessages::PROBLEM_SAVING_SETTINGS,
                                ModelMessages::RECONNECT_LOOPER);
        return false;
    }
    Diagnostics::out() << "Committed" << std::endl;
    return true;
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
        this->*row.attribute = getBits(row.bits);
    RemoteMapping = EraseOther == 1 ? 4 : KErase * 2 + RemoteStutter;
}

// The blank-canvas settings as the superblock holds them, without preset 0 to receive them.
void LooperHW::decodeSavedBlankCanvas() {
    AgingUIValue = superBlock["AgingUIValue"].toInt();
    Multiplier = superBlock["Multiplier"].toInt();
    MidiBeatsPerMeasure = superBlock["MidiBeatsPerMeasure"].toInt();
    FadeLength = superBlock["FadeLength"].toInt();
    for (const DecodedBits& row : BLANK_CANVAS_DECODED)
        this->*row.attribute = getBits(row.bits);
}
