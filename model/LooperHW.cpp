// SPDX-License-Identifier: GPL-3.0-or-later
// The looper's global settings: the superblock fields and option-word bits, their setters and
// the write-back of the superblock.
#include "model/LooperHW.h"

#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/RecordMerge.h"
#include "DiskIO/system/Diagnostics.h"
#include "model/ModelMessages.h"
#include "model/ModelPopup.h"
#include "model/OutsideText.h"
#include "model/Preset.h"

#include <algorithm>
#include <iostream>
#include <utility>

namespace SB = SuperBlockFields;
namespace LS = LooperSettings;

namespace {

// Row of the remote-mapping table: KErase, RemoteStutter, EraseOther.
struct RemoteRow {
    std::int64_t kErase, remoteStutter, eraseOther;
};
// Rows 0 to 3 are indexed by KErase * 2 + RemoteStutter, so {1, 0, 0} is row 2; row 4 stands for
// EraseOther. decodeGlobalSettings computes the index back from the three values, so the order of
// the rows and that formula must change together.
constexpr RemoteRow REMOTE_ROWS[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}};

// A setting with no superblock field gives an empty name, so its log line carries the value alone.
const char* fieldName(const SettingField& field) {
    if (const auto* whole = std::get_if<WholeField>(&field))
        return whole->name();
    if (const auto* bits = std::get_if<BitsField>(&field))
        return bits->name();
    return "";
}

} // namespace

LooperHW::~LooperHW() = default;

Change LooperHW::globalSettingsChange() const {
    Change change;
    change.preset = GLOBAL_SETTINGS;
    change.what = "Global settings";
    return change;
}

// Reads the in-memory superblock, not the card, so changes still waiting for a commit are
// included. A setting without a field falls back to its attribute.
std::int64_t LooperHW::storedValue(const LooperSetting& setting) const {
    if (const auto* whole = std::get_if<WholeField>(&setting.field))
        return whole->get(superBlock);
    if (const auto* bits = std::get_if<BitsField>(&setting.field))
        return bits->get(superBlock);
    return this->*setting.attribute;
}

// Can differ from storedValue until the next decode, because the attribute keeps the full value
// while the field may keep a reduced one.
std::int64_t LooperHW::settingValue(const LooperSetting& setting) const {
    return this->*setting.attribute;
}

void LooperHW::changed(const std::string& what, const std::string& value) const {
    Diagnostics::out() << "Changed Global Settings: " << what << ":: " << value << std::endl;
}

// The attribute takes the value, the in-memory superblock its field (a bit field the value's low
// bits), then the group decides about SlotValid and the commit.
void LooperHW::changeSetting(const LooperSetting& setting, std::int64_t value, bool doCommit) {
    // The cases that must not reach the general path leave here, before any state is touched. A
    // derived setting is spread over three others by setRemoteMapping, which commits by itself, so
    // doCommit has no effect on it.
    switch (setting.group) {
    case SettingGroup::ReadOnly:
        throw std::logic_error(std::string("The global setting ") + setting.name +
                               " has no setter");
    case SettingGroup::Derived:
        setRemoteMapping(value);
        return;
    default:
        break;
    }
    // The attribute takes the value unreduced. With modulo16 the field gets it wrapped into 0 to
    // 15: 18 is stored as 2, and -3 as 13, since -3 % 16 is -3 in C++ and the added 16 makes it
    // positive.
    this->*setting.attribute = value;
    if (const auto* whole = std::get_if<WholeField>(&setting.field))
        whole->set(superBlock, setting.modulo16 ? ((value % 16) + 16) % 16 : value);
    else if (const auto* bits = std::get_if<BitsField>(&setting.field))
        bits->putLowBits(superBlock, value);
    changed(fieldName(setting.field), std::to_string(value));
    // Group A commits even when doCommit is false. In the other groups a false doCommit leaves the
    // change in the in-memory superblock, and the next successful commit carries it.
    switch (setting.group) {
    case SettingGroup::A:
        commit();
        break;
    case SettingGroup::B:
        // Must come before the commit, so that the value and SlotValid reach the card in the same
        // write.
        makeSlotValid();
        if (doCommit)
            commit();
        break;
    default:
        if (doCommit)
            commit();
        break;
    }
}

void LooperHW::setMidiChannel(std::int64_t channel) {
    changeSetting(LS::MidiChannel, channel);
}
void LooperHW::setSyncOD(std::int64_t value) {
    changeSetting(LS::SyncOD, value);
}
void LooperHW::setBaseSampleRate(std::int64_t value) {
    changeSetting(LS::RateMap, value);
}
void LooperHW::setMidiStopActive(std::int64_t value) {
    changeSetting(LS::MidiStopActive, value);
}
void LooperHW::setMidiStartPlay(std::int64_t value) {
    changeSetting(LS::MidiStartPlay, value);
}
void LooperHW::setMidiStartRec(std::int64_t value) {
    changeSetting(LS::MidiStartRec, value);
}
void LooperHW::setColorBlindMode(std::int64_t value) {
    changeSetting(LS::ColorBlindMode, value);
}
void LooperHW::setAcceptProgramChange(std::int64_t value) {
    changeSetting(LS::acceptProgramChange, value);
}
void LooperHW::setIgnoreMIDI(std::int64_t value) {
    changeSetting(LS::IgnoreMIDI, value);
}

void LooperHW::setAgingUIValue(std::int64_t value, bool doCommit) {
    changeSetting(LS::AgingUIValue, value, doCommit);
}
void LooperHW::setMidiBeatsPerMeasure(std::int64_t value, bool doCommit) {
    changeSetting(LS::MidiBeatsPerMeasure, value, doCommit);
}
void LooperHW::setMultiplier(std::int64_t factor, bool doCommit) {
    changeSetting(LS::Multiplier, factor, doCommit);
}
// The superblock keeps the length less one.
void LooperHW::setFadeLength(std::int64_t length, bool doCommit) {
    // The attribute receives the reduced number too, as changeSetting gives one value to both: a
    // length of 10 leaves 9 in FadeLength and in the superblock.
    changeSetting(LS::FadeLength, length - 1, doCommit);
}
void LooperHW::setPrimaryBeat(std::int64_t beatCode, bool doCommit) {
    changeSetting(LS::MidiPrimaryBeat, beatCode, doCommit);
}
void LooperHW::setRateInterval(std::int64_t storedInterval, bool doCommit) {
    changeSetting(LS::RateInterval, storedInterval, doCommit);
}
void LooperHW::setExpMap(std::int64_t value, bool doCommit) {
    changeSetting(LS::ExpMap, value, doCommit);
}
void LooperHW::setVarExpMap(std::int64_t value, bool doCommit) {
    changeSetting(LS::VarExpMap, value, doCommit);
}
void LooperHW::setClickKill(std::int64_t value, bool doCommit) {
    changeSetting(LS::ClickKill, value, doCommit);
}
void LooperHW::setAgingActive(std::int64_t value, bool doCommit) {
    changeSetting(LS::AgingActive, value, doCommit);
}
void LooperHW::setSyncEnabled(std::int64_t value, bool doCommit) {
    changeSetting(LS::SyncEnabled, value, doCommit);
}
void LooperHW::setSeriesMode(std::int64_t value, bool doCommit) {
    changeSetting(LS::SeriesMode, value, doCommit);
}
void LooperHW::setSplitMode(std::int64_t value, bool doCommit) {
    changeSetting(LS::SplitMode, value, doCommit);
}
void LooperHW::setArmMode(std::int64_t value, bool doCommit) {
    changeSetting(LS::ArmMode, value, doCommit);
}
void LooperHW::setStopMode(std::int64_t value, bool doCommit) {
    changeSetting(LS::StopMode, value, doCommit);
}

void LooperHW::setKErase(std::int64_t value, bool doCommit) {
    changeSetting(LS::KErase, value, doCommit);
}
void LooperHW::setAUTOZero(std::int64_t value, bool doCommit) {
    changeSetting(LS::AUTOZero, value, doCommit);
}
void LooperHW::setRemote(std::int64_t value, bool doCommit) {
    changeSetting(LS::RemoteStutter, value, doCommit);
}
void LooperHW::setMix(std::int64_t value, bool doCommit) {
    changeSetting(LS::Mix, value, doCommit);
}
void LooperHW::setIgnoreMIDIClock(std::int64_t value, bool doCommit) {
    changeSetting(LS::IgnoreMIDIClock, value, doCommit);
}
void LooperHW::setEraseOther(std::int64_t value, bool doCommit) {
    changeSetting(LS::EraseOther, value, doCommit);
}

void LooperHW::setRemoteMapping(std::int64_t index) {
    if (index == RemoteMapping)
        return;
    RemoteMapping = index;
    // An index outside 0 to 3 selects the EraseOther row. RemoteMapping itself keeps the index as
    // given: 7 stays 7 in memory until decodeGlobalSettings works it out from the bits as 4.
    const std::size_t row = index >= 0 && index <= 3 ? static_cast<std::size_t>(index) : 4;
    // The three values are set with doCommit false, so that the commit below can write the whole
    // row at once and not a half-changed mapping.
    changeSetting(LS::KErase, REMOTE_ROWS[row].kErase, false);
    changeSetting(LS::RemoteStutter, REMOTE_ROWS[row].remoteStutter, false);
    changeSetting(LS::EraseOther, REMOTE_ROWS[row].eraseOther, false);
    commit();
    // Indexed by row, which is at most 4, and not by the index passed in, which may lie out of
    // range.
    changed("RemoteMapping", RemoteMappings[row]);
}

// Changes memory alone; the caller has to commit. From then on the refreshes and revertToCard
// decode the blank canvas from the superblock.
void LooperHW::makeSlotValid() {
    SlotValid = 1;
    SB::SlotValid.putLowBits(superBlock, 1);
}

// Brings the model up to date with the card under the edit's lock, then runs the change. If
// locking or reading fails, the change is not run and the result is false. Read-only mode skips
// the card and runs the change in memory. A true result says that nothing was refused; a failed
// superblock write inside the change shows in commitFailures instead.
bool LooperHW::made(CardEdit& edit, const std::function<void()>& change) {
    // Clears a refusal left by an earlier edit, which the hasRefusal check at the end would
    // otherwise take for this one's.
    edits_->takeRefusal();
    if (!readOnly && !superBlockCardWork([&] {
            edit.lock();
            NamedItems now = looperData->getSuperBlock();
            if (!sameFields(now, superBlockOnCard_)) {
                // The model's own changes not yet written stay, made onto the card's.
                NamedItems merged = now;
                // A three-way merge with superBlockOnCard_ as the common base. If both fields were
                // 1 when read, the model set the first to 2 and another program wrote 5 to the
                // second, the result is 2 and 5. The base must be replaced after this call, not
                // before.
                applyDifferences(superBlockOnCard_, superBlock, merged);
                superBlockOnCard_ = std::move(now);
                superBlock = std::move(merged);
                decodeGlobalSettings();
                if (SlotValid == 1)
                    decodeSavedBlankCanvas();
            }
        }))
        return false;
    change();
    return !edits_->hasRefusal();
}

// Holds nest by counting. While the count is above zero, commits are noted by heldBack and not
// written.
LooperHW::CommitHold::CommitHold(LooperHW& looper) : looper_(looper) {
    ++looper_.holds_;
}

LooperHW::CommitHold::~CommitHold() {
    try {
        finish();
    } catch (...) {
        // every failure of a commit is shown to the user already
    }
}

// Safe to call before the destructor does: a second call finds done_ set and returns true,
// whatever the first one returned.
bool LooperHW::CommitHold::finish() {
    if (done_)
        return true;
    // Set before any work, so that an exception during the writes cannot make the destructor lower
    // the count a second time.
    done_ = true;
    // The count has to reach zero before the commits below, or heldBack would queue them again.
    // With two nested holds the inner one goes from 2 to 1 and writes nothing; the outer one goes
    // from 1 to 0 and writes everything.
    if (--looper_.holds_ > 0)
        return true; // an outer hold makes them
    // The superblock goes first because the blank canvas's header and the loop capacities depend
    // on it. With no superblock write held, this counts as written.
    const bool superBlockWritten =
        !std::exchange(looper_.superBlockHeld_, false) || looper_.commit();
    bool ok = superBlockWritten;
    for (Preset* preset : std::exchange(looper_.presetsHeld_, {})) {
        // The blank canvas's header follows its superblock: not written when that was not.
        if (!superBlockWritten && preset->presetNum == 0) {
            preset->abandonChanges();
            continue;
        }
        // One preset's failure makes the result false but does not stop the remaining presets from
        // being written.
        if (!preset->commit()) {
            ok = false;
            continue;
        }
        // The loop capacities follow the multiplier as the card now holds it.
        ok = preset->refreshLoopLengths() && ok;
    }
    return ok;
}

// A null preset means the superblock. A true result tells the caller to return without writing.
// Each preset is queued once, in order of its first request, as a plain pointer that must stay
// valid until the outermost hold finishes.
bool LooperHW::heldBack(Preset* preset) {
    if (holds_ == 0)
        return false;
    if (!preset)
        superBlockHeld_ = true;
    else if (std::find(presetsHeld_.begin(), presetsHeld_.end(), preset) == presetsHeld_.end())
        presetsHeld_.push_back(preset);
    return true;
}

// Drops the uncommitted global changes by going back to the last known card contents, without
// reading the card again.
void LooperHW::revertToCard() {
    superBlock = superBlockOnCard_;
    decodeGlobalSettings();
    if (Presets.empty()) {
        if (SlotValid == 1)
            decodeSavedBlankCanvas();
        return;
    }
    Preset& canvas = *Presets[0];
    if (SlotValid == 1) {
        decodeSavedBlankCanvas();
        // Preset 0 has its own copies of the blank-canvas settings, so the freshly decoded
        // attributes are passed on to it; otherwise the two would disagree.
        for (const PresetSetting* setting : PresetSettings::all())
            if (setting->mirror && setting->mirror->decoded == DecodedWhen::BlankCanvas)
                canvas.takeStoredValue(*setting, this->*setting->mirror->attribute);
    } else {
        // No canvas saved on the card: preset 0's values become the superblock's in memory,
        // as loading left them.
        saveDefaultBlankCanvas(canvas);
    }
    emit canvas.reloaded();
}

// True means written or held back for a CommitHold, so under a hold it does not yet prove that the
// card has the change.
bool LooperHW::commit() {
    if (readOnly)
        return false; // the change stays in memory
    if (heldBack(nullptr))
        return true;
    NamedItems written = superBlock;
    bool othersChanged = false;
    if (!superBlockCardWork([&] {
            CardEdit edit(*edits_, globalSettingsChange());
            edit.beforeWrite();
            // The card is read again just before writing, since writing the in-memory superblock
            // as it stands would undo settings changed by another program.
            written = looperData->getSuperBlock();
            othersChanged = !sameFields(written, superBlockOnCard_);
            if (othersChanged)
                applyDifferences(superBlockOnCard_, superBlock, written);
            else
                written = superBlock;
            // While loading, the last argument is false and the write is noted below, so that
            // flushLoadingWrites can flush all of them once at the end.
            looperData->writeSuperBlock(written, !loading_);
        }))
        return false;
    // Moves on only after a successful write. After a failure the model still differs from this
    // copy, so the next commit tries the same changes again.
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

// The refusal handler stands first, so that a refusal is kept for the caller to ask about and is
// neither counted nor shown as a failed write.
bool LooperHW::superBlockCardWork(const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const EditRefused& e) {
        edits_->refused(e);
    } catch (const std::exception& e) {
        superBlockCommitFailed(e);
    }
    return false;
}

void LooperHW::superBlockCommitFailed(const std::exception& e) {
    ++commitFailures;
    std::cerr << "Superblock commit failed: " << escapedText(e.what()) << std::endl;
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

// Ends the loading phase. noteLoadingChanges has to run before this, as the records it reads are
// cleared here.
void LooperHW::flushLoadingWrites() {
    // Cleared even when nothing was written, so that later commits no longer leave their flush to
    // this method.
    loading_ = false;
    if (!superBlockWrittenWhileLoading_ && presetsWrittenWhileLoading_.empty())
        return;
    try {
        looperData->flush();
    } catch (const std::exception& e) {
        loadingChanged_ = {}; // each write is told as failed instead
        // One flush covers every noted write, so its failure cannot be pinned on one of them, and
        // each is reported as failed.
        if (superBlockWrittenWhileLoading_)
            superBlockCommitFailed(e);
        for (Preset* preset : presetsWrittenWhileLoading_)
            preset->commitFailed(e);
    }
    superBlockWrittenWhileLoading_ = false;
    presetsWrittenWhileLoading_.clear();
}

// Loading may write a block again as it was read (the blank canvas at every load): only what
// differs counts as changed.
void LooperHW::noteLoadingChanges(const NamedItems& superBlockAsRead,
                                  const std::vector<std::optional<NamedItems>>& headersAsRead) {
    loadingChanged_.superBlock =
        superBlockWrittenWhileLoading_ && !sameFields(superBlockOnCard_, superBlockAsRead);
    for (const Preset* preset : presetsWrittenWhileLoading_) {
        const auto slot = static_cast<std::size_t>(preset->presetNum);
        // A preset counts only if it has a header now and one was read for its slot; without both
        // there is nothing to compare.
        if (preset->slotData && slot < headersAsRead.size() && headersAsRead[slot] &&
            !sameFields(*preset->slotData, *headersAsRead[slot]))
            loadingChanged_.presets.push_back(preset->presetNum);
    }
    std::sort(loadingChanged_.presets.begin(), loadingChanged_.presets.end());
}

// The superblock is committed before the presets, as in CommitHold::finish. The results are
// dropped here, and a failure does not stop the rest.
void LooperHW::commitAll() {
    commit();
    for (auto& preset : Presets)
        preset->commit();
}

std::int64_t LooperHW::getBootOptions() const {
    return SB::BootOptions.get(superBlock);
}

std::vector<std::string> LooperHW::getPresetTitles() const {
    std::vector<std::string> titles;
    for (const auto& preset : Presets)
        titles.push_back(preset->presetTitle);
    return titles;
}

// The pointers are borrowed from Presets and are valid only as long as those presets exist.
std::vector<const Preset*> LooperHW::damagedPresets() const {
    std::vector<const Preset*> damaged;
    for (const auto& preset : Presets)
        if (preset->damage)
            damaged.push_back(preset.get());
    return damaged;
}

std::string LooperHW::toString() const {
    return "LooperHW('" + looperName + "', " + looperData->toString() + ")";
}

void LooperHW::decode(DecodedWhen when) {
    // Settings without a superblock field are passed over and keep their value. For the others the
    // stored form replaces the attribute, so an 18 kept as 2 by modulo16 now reads 2.
    for (const LooperSetting* setting : LS::all())
        if (setting->decoded == when && !std::holds_alternative<std::monostate>(setting->field))
            this->*setting->attribute = storedValue(*setting);
}

void LooperHW::decodeGlobalSettings() {
    decode(DecodedWhen::Always);
    // Needs the attributes decoded just above. EraseOther takes precedence: with it at 1 the
    // mapping is 4 whatever the other two hold; otherwise KErase 1 and RemoteStutter 1 give 3.
    RemoteMapping = EraseOther == 1 ? 4 : KErase * 2 + RemoteStutter;
}

// The blank-canvas settings as the superblock holds them.
void LooperHW::decodeSavedBlankCanvas() {
    decode(DecodedWhen::BlankCanvas);
}
