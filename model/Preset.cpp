// SPDX-License-Identifier: GPL-3.0-or-later
// A preset: creation, loading from and writing back to its slot header, titles, erase,
// varispeed and loop capacities.
#include "model/Preset.h"

#include "DiskIO/format/RecordMerge.h"
#include "DiskIO/system/Diagnostics.h"
#include "DiskIO/system/Platform.h"
#include "model/LooperHW.h"
#include "model/ModelMessages.h"
#include "model/ModelPopup.h"
#include "model/OutsideText.h"
#include "model/PresetTitle.h"
#include "model/StepWords.h"

#include <QString>
#include <iostream>

namespace SH = SlotHeaderFields;
namespace PS = PresetSettings;

namespace {

constexpr std::size_t SLOT_NAME_BYTES = TITLE_MAX_BYTES;
const char* const BLANK_CANVAS = BLANK_CANVAS_TITLE;

std::string defaultTitle(int presetNum) {
    return "Preset " + std::to_string(presetNum);
}

// Drops zero bytes at both ends and keeps those in between. A name of nothing but zeros comes back
// empty, which titleAtCreation takes as untitled.
std::string stripZeroBytes(const std::string& bytes) {
    const auto first = bytes.find_first_not_of('\0');
    if (first == std::string::npos)
        return {};
    return bytes.substr(first, bytes.find_last_not_of('\0') - first + 1);
}

// UTF-8 cut to at most 16 bytes without splitting a character, filled up with zero bytes.
std::string slotNameBytes(const std::string& text) {
    // text[end] is the first byte left out. If it is a continuation byte the cut falls inside a
    // character, so end moves back to that character's lead byte: 15 ASCII letters and a two-byte
    // letter make 17 bytes, end goes from 16 to 15, and one zero byte fills the rest.
    std::size_t end = std::min(text.size(), SLOT_NAME_BYTES);
    if (end < text.size())
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
    std::string name = text.substr(0, end);
    name.resize(SLOT_NAME_BYTES, '\0');
    return name;
}

// Characters that no file name may hold on the running system.
bool forbiddenInFileName(char32_t c) {
    if (c == '/' || c == 0)
        return true;
    if (Platform::isLinux())
        return false;
    if (Platform::isMacOS())
        return c == ':';
    return c < 32 || std::u32string_view(U"<>:\"\\|?*").find(c) != std::u32string_view::npos;
}

} // namespace

Preset::Preset(LooperHW* owner, int number, std::optional<NamedItems> header,
               std::optional<std::string> damaged)
    : parent(owner), presetNum(number), slotData(std::move(header)), damage(std::move(damaged)) {
    presetInitialization = true;
    titleAtCreation();
    initializeMembers();
    updateFromSlotData(slotData);
    onCard_ = slotData;
}

bool Preset::editable() const {
    return !damage && !parent->readOnly;
}

// Sets the members only and leaves slotData alone. For preset 0 these defaults also become the
// superblock's blank canvas when no saved one is valid.
void Preset::initializeMembers() {
    audioRec = false;
    absMaxVal = {0, 0};
    loop1SamplesLength = 0;
    loop1MaxSamplesLength = 0;
    loopRec = {false, false};
    armMode = 1;
    stopMode = 0;
    multiplier = 0;
    syncEnabled = true;
    split = series = agingActive = ClickKill = false;
    agingUIValue = NO_AGING;
    ExpMap = 0;
    VarExpMap = 1;
    RateMap = 0;
    Interval = 11;
    BeatsIn = 4;
    PrimaryBeat = 1;
    MidiTicks = 0;
    MeasuresIn = 1;
    VarispeedSettingsValid = 0;
    VarispeedExp = {-1, -1};
    VarispeedNote = {-1, -1};
    FadeLength = 0;
}

void Preset::updateFromSlotData(std::optional<NamedItems> record) {
    if (presetNum == 0)
        return; // the blank canvas is filled from the superblock
    if (record)
        slotData = std::move(record);
    if (!slotData) {
        initializeMembers();
        Diagnostics::out() << "Slot Data is Empty!" << std::endl;
        return;
    }
    const NamedItems& header = *slotData;

    calcLoop1Lengths();
    for (int loop = 0; loop < 2; ++loop)
        absMaxVal[loop] = header["Loop"][loop]["Data"]["Base"]["AbsMaxVal"].toInt();
    audioRec = SH::AudioRec.get(header) != 0;
    for (int loop = 0; loop < 2; ++loop) {
        storedBasePosition_[loop] = header["Loop"][loop]["BasePosition"].toInt();
        loopRec[loop] = audioRec && storedBasePosition_[loop] > 0;
    }
    for (const PresetSetting* setting : PresetSettings::all())
        loadSetting(*setting, header);
}

void Preset::updateSlotData() {
    if (!slotData)
        return;
    NamedItems& header = *slotData;
    header[SH::SlotName.name()] = storedNameFor(presetTitle);
    for (int loop = 0; loop < 2; ++loop) {
        Value& record = header["Loop"][loop];
        record["Data"]["Base"]["AbsMaxVal"] = absMaxVal[loop];
        const std::int64_t stored = storedBasePosition_[loop];
        record["BasePosition"] = loopRec[loop] ? (stored == 2 || stored == 3 ? stored : 1) : 0;
    }
    SH::AudioRec.set(header, audioRec);
    for (const PresetSetting* setting : PresetSettings::all())
        storeSetting(*setting, true);
}

CardEdit Preset::edit(Change change) {
    change.preset = presetNum;
    if (change.what.empty() && change.setting.empty())
        change.what = "Settings of " + presetTitle;
    return CardEdit(parent->edits(), std::move(change));
}

CardEdit Preset::settingEdit(const std::string& setting, std::int64_t from, std::int64_t to,
                             bool continues) {
    Change change;
    // The preset is the step's own (its column): the setting's words name no title.
    change.setting = setting;
    change.from = std::to_string(from);
    change.to = std::to_string(to);
    change.continues = continues;
    return edit(std::move(change));
}

CardEdit Preset::loadEdit(int loop, const std::string& what) {
    Change change;
    change.what = what;
    change.loadsLoop = loop;
    return edit(std::move(change));
}

CardEdit Preset::eraseEdit() {
    Change change;
    change.what = eraseStep(presetNum);
    return edit(std::move(change));
}

bool Preset::made(CardEdit& edit, const std::function<void()>& change) {
    parent->edits().takeRefusal();
    bool taken = false;
    if (!takeCardsChanges(edit, taken))
        return false;
    change();
    if (taken)
        emit reloaded(); // the panel shows the other program's change beside this one
    return !parent->edits().hasRefusal();
}

// A setter may work out what it stores from other settings (measures into ticks by the time
// signature): it must work from what the card holds now, not from what it held when read.
bool Preset::takeCardsChanges(CardEdit& edit, bool& taken) {
    if (!slotData || !onCard_ || parent->readOnly)
        return true;
    try {
        edit.lock();
        NamedItems now = parent->looperData->getSlotHeader(presetNum);
        if (sameFields(now, *onCard_))
            return true;
        onCard_ = std::move(now);
        takeCard();
        taken = true;
        return true;
    } catch (const EditRefused& e) {
        parent->edits().refused(e);
    } catch (const std::exception& e) {
        commitFailed(e);
    }
    return false;
}

bool Preset::commit() {
    if (damage) {
        // Never painted over with a fresh checksum: the damage stays for `check` to show.
        Diagnostics::out() << "Preset " << presetNum << " is damaged; nothing is written"
                           << std::endl;
        return false;
    }
    if (!slotData)
        return true;
    if (parent->readOnly)
        return false; // the change stays in memory
    if (parent->heldBack(this))
        return true;
    emit aboutToWrite();
    NamedItems written = *slotData;
    bool othersChanged = false;
    try {
        CardEdit scope = edit();
        scope.beforeWrite();
        // Under the lock: the header as the card holds it now, with this change made onto it.
        if (onCard_) {
            written = parent->looperData->getSlotHeader(presetNum);
            othersChanged = !sameFields(written, *onCard_);
            if (othersChanged)
                applyDifferences(*onCard_, *slotData, written);
            else
                written = *slotData;
        }
        parent->looperData->writeSlotHeader(presetNum, written, !parent->loading());
    } catch (const EditRefused& e) {
        parent->edits().refused(e);
        revertToCard();
        return false;
    } catch (const std::exception& e) {
        commitFailed(e);
        return false;
    }
    onCard_ = written;
    slotData = written;
    if (othersChanged)
        revertToCard(); // the model takes what another program changed
    parent->wroteWhileLoading(this);
    return true;
}

void Preset::commitFailed(const std::exception& e) {
    ++commitFailures;
    std::cerr << "Commit of preset " << presetNum << " failed: " << escapedText(e.what())
              << std::endl;
    ModelPopup::failedWrite(ModelMessages::NO_LOOPER, ModelMessages::RECONNECT_LOOPER);
    revertToCard();
}

void Preset::reloadFromCard() {
    if (damage)
        return;
    onCard_ = parent->looperData->getSlotHeader(presetNum);
    revertToCard();
}

void Preset::revertToCard() {
    if (!onCard_)
        return;
    takeCard();
    emit reloaded();
}

void Preset::takeCard() {
    // Reloading makes none of a setter's writes.
    const bool initializing = presetInitialization;
    presetInitialization = true;
    try {
        updateFromSlotData(onCard_);
    } catch (const std::exception& e) {
        // The loop capacities are read from the card, which may be gone; the settings are back.
        std::cerr << "Reloading preset " << presetNum << " failed: " << escapedText(e.what())
                  << std::endl;
        slotData = onCard_;
    }
    presetInitialization = initializing;
    // The title is the card's too: an undone title, one that did not reach the card, another
    // program's.
    if (presetNum != 0 && onCard_)
        takeTitle(*onCard_);
    // The blank canvas's settings are the superblock's (the looper takes them); its header
    // record is the card's all the same.
    if (presetNum == 0)
        slotData = onCard_;
}

void Preset::abandonChanges() {
    revertToCard();
}

// An unrecorded loop has no frames, whatever Length its header still holds. A Length of 88200
// gives 44100 frames. With a header present, an index other than 0 or 1 makes at() throw.
std::int64_t Preset::loopFrames(int loopIndex) const {
    if (!slotData || !loopRec.at(loopIndex))
        return 0;
    // Two words per stereo frame.
    return (*slotData)["Loop"][loopIndex]["Length"].toInt() / 2;
}

void Preset::diagnostic(const std::string& description) const {
    try {
        Diagnostics::out() << parent->toString() << ":On Preset " << presetNum << ": "
                           << description << std::endl;
    } catch (...) {
        // a diagnostic never stops a setting from being made
    }
}

void Preset::titleAtCreation() {
    if (presetNum == 0) {
        presetTitle = BLANK_CANVAS;
        return;
    }
    if (!slotData) {
        presetTitle = defaultTitle(presetNum);
        return;
    }
    if (!takeTitle(*slotData))
        setPresetTitle("");
}

bool Preset::takeTitle(const NamedItems& header) {
    storedName_ = header[SH::SlotName.name()].bytes();
    const std::string name = stripZeroBytes(storedName_);
    titleOfStoredName_.clear();
    if (name.empty()) {
        presetTitle = defaultTitle(presetNum);
        return false;
    }
    // Invalid UTF-8 is shown with replacement characters; the bytes on the card stay as read
    // until the title is changed.
    presetTitle = QString::fromUtf8(name.data(), static_cast<int>(name.size())).toStdString();
    titleOfStoredName_ = presetTitle;
    return true;
}

std::string Preset::storedNameFor(const std::string& title) const {
    if (!titleOfStoredName_.empty() && title == titleOfStoredName_)
        return storedName_;
    return slotNameBytes(title);
}

std::string Preset::setPresetTitle(const std::string& title) {
    if (presetNum == 0) {
        presetTitle = BLANK_CANVAS;
        return presetTitle;
    }
    Change change;
    change.setting = "Title";
    change.from = presetTitle;
    change.to = title;
    const CardEdit scope = edit(std::move(change));
    const bool empty = title.empty() || title == BLANK_CANVAS;
    presetTitle = empty ? defaultTitle(presetNum) : title;
    titleOfStoredName_.clear();
    if (slotData) {
        (*slotData)[SH::SlotName.name()] =
            empty ? std::string(SLOT_NAME_BYTES, '\0') : slotNameBytes(title);
        commit();
    }
    return presetTitle;
}

std::string Preset::getLoopFileName(int loopNum) const {
    // Replacing whole code points keeps multi-byte characters intact. Looper "L", preset 3 titled
    // "A/B" and loop 1 give "L-A_B-3-1.wav".
    std::u32string title = QString::fromStdString(presetTitle).toStdU32String();
    for (char32_t& c : title)
        if (forbiddenInFileName(c))
            c = U'_';
    const std::string safeTitle = QString::fromStdU32String(title).toStdString();
    return parent->looperName + "-" + safeTitle + "-" + std::to_string(presetNum) + "-" +
           std::to_string(loopNum) + ".wav";
}

void Preset::eraseAudio() {
    const CardEdit scope = eraseEdit();
    audioRec = false;
    loopRec = {false, false};
    MidiTicks = 0;
    // MeasuresIn stays: the next full write-back (a load) stores the user's measures again,
    // not 0 ticks.
    if (!slotData)
        return;
    NamedItems& header = *slotData;
    SH::ActiveLoop.set(header, 0);
    SH::PrevLoop1FileSize.set(header, 0);
    SH::PrevLoop2FileSize.set(header, 0);
    SH::AudioRec.set(header, 0);
    SH::MidiTicksPerLoop.set(header, 0);
    commit();
}

void Preset::calcLoop1Lengths() {
    if (presetNum == 0)
        return;
    const auto stored = parent->looperData->getLayerStartAddresses(presetNum);
    const auto single = parent->looperData->getLayerStartAddresses(presetNum, 1);
    // Widened to 64 bits before multiplying, so a large size in megabytes cannot overflow a 32-bit
    // product.
    loop1SamplesLength = static_cast<std::int64_t>(stored[0].sizeInMB) * FRAMES_PER_MB;
    loop1MaxSamplesLength = static_cast<std::int64_t>(single[0].sizeInMB) * FRAMES_PER_MB;
}

void Preset::setVarispeed(const PresetSetting& setting, std::int64_t value) {
    if (value == attributeValue(setting))
        return;
    assign(setting, value);
    if (writes()) {
        storeSetting(setting);
        setVarispeedSettingsValid();
    }
    diagnostic(std::string(setting.label) + ": " + std::to_string(value));
}

void Preset::setVarispeedExp(std::int64_t value, int loopIndex) {
    static constexpr std::array ROWS{&PS::VarispeedExp1, &PS::VarispeedExp2};
    setVarispeed(*ROWS.at(loopIndex), value);
}

void Preset::setVarispeedNote(std::int64_t value, int loopIndex) {
    static constexpr std::array ROWS{&PS::VarispeedNote1, &PS::VarispeedNote2};
    setVarispeed(*ROWS.at(loopIndex), value);
}

void Preset::setVarispeedSettingsValid() {
    VarispeedSettingsValid = 1;
    storeSetting(PS::VarispeedSettingsValid);
    commit();
}

void Preset::clearVarispeedSettingsValid() {
    VarispeedSettingsValid = 0;
    storeSetting(PS::VarispeedSettingsValid);
    commit();
}

// Reads the first loop's note only, and the default until the settings are marked valid.
std::int64_t Preset::getVarispeedNote() const {
    return VarispeedSettingsValid ? VarispeedNote[0] : DEFAULT_VARISPEED_NOTE;
}

void Preset::setL1FileSize(std::int64_t size) {
    if (slotData)
        SH::PrevLoop1FileSize.set(*slotData, size * 16);
    commit();
}

void Preset::setL2FileSize(std::int64_t size) {
    if (slotData)
        SH::PrevLoop2FileSize.set(*slotData, size * 16);
    commit();
}
