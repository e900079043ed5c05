// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/LooperFormatConstants.h"
#include "DiskIO/format/NamedItems.h"
#include "history/CardEdit.h"
#include "model/PresetTables.h"
#include "model/SettingsTable.h"

#include <QObject>
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

class LooperHW;

// The model of one preset, that is of one slot: the settings of its slot header, what the
// editor needs to know of its two loops, and its title. Every change is written to the slot
// header at once. Preset 0 is the blank canvas, whose settings are mirrored in the superblock.
class Preset : public QObject, public PresetTables {
    Q_OBJECT

  public:
    // A preset whose slot header is damaged (`damage` says why, as `check` does) gets no
    // slot data: it shows the defaults and never writes its header.
    Preset(LooperHW* parent, int presetNum, std::optional<NamedItems> slotData,
           std::optional<std::string> damage = std::nullopt);

    LooperHW* parent;
    int presetNum;
    std::optional<NamedItems> slotData;
    bool presetInitialization = true;
    std::string presetTitle; // UTF-8
    // Why the slot header on the card is damaged; nothing when it is sound. Nothing of this
    // preset is written while it is set: only a restore from the history or a backup mends it.
    std::optional<std::string> damage;
    // Whether the preset may be changed: its card is open for writing and its header is sound.
    bool editable() const;

    bool audioRec = false;
    std::array<bool, 2> loopRec{false, false};
    std::array<std::int64_t, 2> absMaxVal{0, 0};
    std::int64_t loop1SamplesLength = 0;
    std::int64_t loop1MaxSamplesLength = 0;
    int stopMode = 0;
    int armMode = 1;
    int multiplier = 0;
    bool syncEnabled = true;
    bool series = false;
    bool split = false;
    bool agingActive = false;
    bool ClickKill = false;
    std::int64_t agingUIValue = NO_AGING;
    int ExpMap = 0;
    int VarExpMap = 1;
    int RateMap = 0;
    int Interval = 11;
    std::int64_t BeatsIn = 4;
    int PrimaryBeat = 1;
    std::int64_t MidiTicks = 0;
    std::int64_t MeasuresIn = 1;
    std::int64_t FadeLength = 0;
    int VarispeedSettingsValid = 0;
    std::array<std::int64_t, 2> VarispeedExp{-1, -1};
    std::array<std::int64_t, 2> VarispeedNote{-1, -1};

    void updateFromSlotData(std::optional<NamedItems> record = std::nullopt);
    void initializeMembers();
    void updateSlotData();
    // Writes the settings changed in the model's slot header onto the header as the card holds
    // it, in one transaction of the card (joining the one open). Another program's change to
    // other settings of the header is kept, and the model takes it (signalling `reloaded`).
    // After a failure, shown to the user, or a refused transaction, the model goes back to what
    // the card holds (the header last read or written) and says so with `reloaded`. True when
    // the header reached the card (or there is none to write).
    bool commit();
    // A transaction of this preset's changes, named as the history lists it; scopes opened
    // inside it join it. Without a name: "Settings of <title>".
    CardEdit edit(Change change = {});
    // A setting typed or stepped in a box or given on the command line, named as the history
    // lists it ("Measures: 0 → 12"). With `continues`, a run of keystrokes in the same
    // box soon after joins the same step; a command is a step of its own.
    CardEdit settingEdit(const std::string& setting, std::int64_t from, std::int64_t to,
                         bool continues);
    // A load into a loop (1 or 2), named `what`: its snapshot also keeps the loop's audio, as
    // far as the old Length and the words the load writes reach.
    CardEdit loadEdit(int loop, const std::string& what);
    // "Erase Preset 3": an erase and the settings that go with it.
    CardEdit eraseEdit();
    // Runs `change` in `edit`: false when the change was refused (the model is then back at
    // what the card holds) or failed.
    bool made(CardEdit& edit, const std::function<void()>& change);
    // What commit does when its write fails (loading: when the flush after all of them fails).
    void commitFailed(const std::exception& e);
    // How many commits of this preset have failed (and were shown to the user) so far.
    unsigned commitFailures = 0;
    // Reads the slot header from the card again and takes its settings, writing nothing: the
    // card was written behind the model (an undo, a redo). Signals `reloaded`. A damaged
    // preset is left as it is: it is loaded again as a whole, as start-up loads it.
    void reloadFromCard();
    // The model goes back to the slot header last read or written, writing nothing: a change
    // given up before its write. Signals `reloaded`.
    void abandonChanges();
    // The stereo frames that a recorded loop (index 0 or 1) holds; 0 for a loop without audio.
    std::int64_t loopFrames(int loopIndex) const;

    void setStopMode(int value);
    void setArmMode(int value);
    void setMultiplier(int index);
    void setSyncEnable(bool value);
    void setSeries(bool value);
    void setSplit(bool value);
    void setClick(bool value);
    void setAgingActive(bool value);
    void setAgingUIValue(std::int64_t value);
    void setExpMap(int value);
    void setVarExpMap(int value);
    void setRateMap(int value);
    void setInterval(int value, bool force = false);
    void setMeasuresIn(std::int64_t value, bool force = false);
    void setBeatsIn(std::int64_t value);
    void setPrimaryBeat(std::int64_t noteValue, bool force = false);
    void setFadeLength(std::int64_t value, bool force = false);

    // A setting of PresetSettings by its row: its value as its setter takes it, and a change
    // through its setter (std::logic_error for a setting the model only reads).
    std::int64_t settingValue(const PresetSetting& setting) const;
    void changeSetting(const PresetSetting& setting, std::int64_t value);
    // The setting as the slot header stores it (the value preset 0 mirrors into the
    // superblock); a full write-back keeps what the record stores where it reads the same.
    std::int64_t storedForm(const PresetSetting& setting, bool writeBack = false) const;
    // Takes a stored value into the attribute, writing nothing (the blank canvas from the
    // superblock).
    void takeStoredValue(const PresetSetting& setting, std::int64_t stored);

    std::string setPresetTitle(const std::string& title);
    void eraseAudio();
    void calcLoop1Lengths();
    // calcLoop1Lengths after a change, its failure shown to the user: false then.
    bool refreshLoopLengths();
    // "<looper>-<title>-<preset>-<loop>.wav", the title made safe for one file name.
    std::string getLoopFileName(int loopNum) const;

    void setVarispeedExp(std::int64_t value, int loopIndex);
    void setVarispeedNote(std::int64_t value, int loopIndex);
    void setVarispeedSettingsValid();
    void clearVarispeedSettingsValid();
    std::int64_t getVarispeedNote() const;
    void setL1FileSize(std::int64_t size);
    void setL2FileSize(std::int64_t size);

  signals:
    void armChanged(int);
    void stopChanged(int);
    void syncChanged(int);
    void multiChanged(int);
    void seriesChanged(bool);
    void splitChanged(bool);
    void clickChanged(bool);
    void expMapChanged(int);
    void varExpMapChanged(int);
    void rateChanged(int);
    void intervalChanged(int);
    void beatsInChanged(int);
    void primaryBeatChanged(int);
    void measuresInChanged(int);
    // The model was set back to what the card holds: whatever shows it must show it again.
    void reloaded();
    // The slot header is about to be written: whatever reads the preset's loops stops first.
    void aboutToWrite();

  private:
    // A setter writes the card only with a slot header and outside initialization.
    bool writes() const { return slotData.has_value() && !presetInitialization; }
    void diagnostic(const std::string& description) const;
    // The setter family over a row: the change test, the attribute, the card write, the
    // diagnostic. True when the change test passed.
    bool change(const PresetSetting& setting, std::int64_t attribute, bool force = false);
    bool changes(const PresetSetting& setting, std::int64_t attribute, bool force) const;
    // The card write every setter ends with, once its value has changed (only with a slot
    // header and outside initialization): mirror preset 0 into the superblock, store the
    // setting's field into the header, commit, then signal.
    // False when the header did not reach the card (the model is then back at the card's).
    bool writeSetting(const PresetSetting& setting);
    void revertToCard();
    // The model takes the header last read from the card, without a signal.
    void takeCard();
    // Under the card's lock, before a setter works out its change: the model takes what another
    // program changed in the header since it was read. False when the lock or the read failed.
    bool takeCardsChanges(CardEdit& edit, bool& taken);
    // The attribute as a number, and a number into the attribute.
    std::int64_t attributeValue(const PresetSetting& setting) const;
    void assign(const PresetSetting& setting, std::int64_t value);
    void loadSetting(const PresetSetting& setting, const NamedItems& header);
    // Writes the setting's stored form into the in-memory slot header (a flag that does not fit
    // is refused with BitfieldValueError).
    void storeSetting(const PresetSetting& setting, bool writeBack = false);
    std::string describe(const PresetSetting& setting) const;
    void setVarispeed(const PresetSetting& setting, std::int64_t value);
    void titleAtCreation();
    // The title the slot header holds, as loading reads it, writing nothing; false (and the
    // default title) for an empty name.
    bool takeTitle(const NamedItems& header);
    std::string storedNameFor(const std::string& title) const;

    // The stored name as read, kept so that a title shown in place of an undecodable name
    // writes the original bytes back.
    std::string storedName_;
    std::string titleOfStoredName_;
    // Stored base positions as read: a loop kept in layer 2 or 3 stays there.
    std::array<std::int64_t, 2> storedBasePosition_{0, 0};
    // The slot header as the card holds it: as read, then as last written.
    std::optional<NamedItems> onCard_;
};
