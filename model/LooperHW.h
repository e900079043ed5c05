// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/format/NamedItems.h"
#include "history/CardEdit.h"
#include "model/SettingsTable.h"

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Progress;
class Preset;

// The model of one connected looper: its global settings, kept in the superblock, and its
// presets, one per slot. Every setter changes the in-memory superblock; commit writes it whole.
class LooperHW {
  public:
    // Reads the superblock, builds one preset per slot and reconciles the blank canvas
    // (preset 0) with the superblock. The disk's superblock must have validated already.
    // Read-only, the model makes none of loading's writes and commits nothing afterwards: its
    // changes stay in memory (for tools that only read a card). Otherwise loading holds the
    // card's lock, waiting as `hooks` say while another program holds it.
    // Every slot header is judged as `cuebench-card check` judges it: a damaged one gives a
    // preset marked damaged (Preset::damage) that never writes it; a damaged slot table gives
    // no presets and a read-only model (slotTableDamage says why).
    LooperHW(std::string name, std::unique_ptr<LooperDisk> disk, Progress* progress = nullptr,
             bool openReadOnly = false, EditHooks* hooks = nullptr);
    ~LooperHW();
    LooperHW(const LooperHW&) = delete;
    LooperHW& operator=(const LooperHW&) = delete;

    static constexpr std::array<const char*, 5> RemoteMappings{"Reverse", "Stutter", "Erase",
                                                               "Erase+Rec", "Erase Unarmed Loop"};

    std::string looperName;
    // Asked for, or because the slot table is damaged.
    bool readOnly;
    // Why the slot table cannot be read (its checksum); the card then lists no presets.
    std::optional<std::string> slotTableDamage;
    std::unique_ptr<LooperDisk> looperData;
    NamedItems superBlock;
    std::vector<std::unique_ptr<Preset>> Presets;

    // Whole superblock fields.
    std::int64_t versionNum = 0;
    std::int64_t MidiChannel = 0;
    std::int64_t ErrorCode = 0;
    std::int64_t MirrorShuffle = 0;
    std::int64_t AgingUIValue = 0;
    std::int64_t Multiplier = 0;
    std::int64_t MidiBeatsPerMeasure = 0;
    std::int64_t FadeLength = 0;

    // BootOptions.
    std::int64_t Mix = 0;
    std::int64_t RemoteStutter = 0;
    std::int64_t AUTOZero = 0;
    std::int64_t KErase = 0;
    std::int64_t IgnoreMIDI = 0;
    std::int64_t StopMode = 0;
    std::int64_t ArmMode = 0;
    std::int64_t SplitMode = 0;
    std::int64_t SeriesMode = 0;
    std::int64_t SyncEnabled = 0;
    std::int64_t SlotValid = 0;
    std::int64_t AgingActive = 0;
    std::int64_t ClickKill = 0;
    std::int64_t VarExpMap = 0;
    std::int64_t ExpMap = 0;
    std::int64_t RateInterval = 0;
    std::int64_t MidiPrimaryBeat = 0;
    std::int64_t acceptProgramChange = 0;
    std::int64_t ColorBlindMode = 0;
    std::int64_t MidiStartRec = 0;
    std::int64_t MidiStartPlay = 0;
    std::int64_t MidiStopActive = 0;
    std::int64_t RateMap = 0;
    std::int64_t SyncOD = 0;
    // BootOptions2.
    std::int64_t IgnoreMIDIClock = 0;
    std::int64_t EraseOther = 0;
    // Derived from KErase, RemoteStutter and EraseOther: an index into RemoteMappings.
    std::int64_t RemoteMapping = 0;

    // Group A: commit at once, SlotValid unchanged.
    void setMidiChannel(std::int64_t channel);
    void setSyncOD(std::int64_t value);
    void setBaseSampleRate(std::int64_t value);
    void setMidiStopActive(std::int64_t value);
    void setMidiStartPlay(std::int64_t value);
    void setMidiStartRec(std::int64_t value);
    void setColorBlindMode(std::int64_t value);
    void setAcceptProgramChange(std::int64_t value);
    void setIgnoreMIDI(std::int64_t value);

    // Group B, the blank canvas: mark the superblock's blank canvas saved, commit if asked.
    void setAgingUIValue(std::int64_t value, bool doCommit = true);
    void setMidiBeatsPerMeasure(std::int64_t value, bool doCommit = true);
    void setMultiplier(std::int64_t factor, bool doCommit = true);
    void setPrimaryBeat(std::int64_t beatCode, bool doCommit = true);
    void setRateInterval(std::int64_t storedInterval, bool doCommit = true);
    void setExpMap(std::int64_t value, bool doCommit = true);
    void setVarExpMap(std::int64_t value, bool doCommit = true);
    void setClickKill(std::int64_t value, bool doCommit = true);
    void setAgingActive(std::int64_t value, bool doCommit = true);
    void setSyncEnabled(std::int64_t value, bool doCommit = true);
    void setSeriesMode(std::int64_t value, bool doCommit = true);
    void setSplitMode(std::int64_t value, bool doCommit = true);
    void setArmMode(std::int64_t value, bool doCommit = true);
    void setStopMode(std::int64_t value, bool doCommit = true);
    void setFadeLength(std::int64_t length, bool doCommit = true);

    // Group C, remote switch and MIDI clock: SlotValid unchanged, commit if asked.
    void setKErase(std::int64_t value, bool doCommit = true);
    void setAUTOZero(std::int64_t value, bool doCommit = true);
    void setRemote(std::int64_t value, bool doCommit = true);
    void setMix(std::int64_t value, bool doCommit = true);
    void setIgnoreMIDIClock(std::int64_t value, bool doCommit = true);
    void setEraseOther(std::int64_t value, bool doCommit = true);

    void setRemoteMapping(std::int64_t index);
    // A global setting of LooperSettings by its row: its value (the attribute), and a change as
    // its group's setter makes it (std::logic_error for a setting without setter). FadeLength
    // takes its stored form here, one less than setFadeLength's length.
    std::int64_t settingValue(const LooperSetting& setting) const;
    void changeSetting(const LooperSetting& setting, std::int64_t value, bool doCommit = true);
    void makeSlotValid();
    // Runs `change` in `edit` (a step of the pedal's settings) after taking, under the card's
    // lock, what another program changed in the superblock since it was read: false when the
    // change was refused (edits().takeRefusal() says why) or the superblock could not be read.
    bool made(CardEdit& edit, const std::function<void()>& change);
    // How many commits of the superblock have failed (and were shown to the user) so far.
    unsigned commitFailures = 0;
    // After a change that did not reach the card: the model takes the superblock as the card
    // holds it (as last read or written), and the blank canvas it saves into preset 0 (which
    // then signals `reloaded`; without a saved canvas preset 0's values are kept and become the
    // in-memory canvas, as loading leaves it), so that no later commit writes what the user
    // saw fail.
    void revertToCard();

    // While a hold lives, the commits of the looper and of its presets are kept back; finish()
    // then makes each of them once, the superblock first, so that a change of several
    // settings reaches the card as one write of each block it changes (a card pulled or a
    // program killed halfway leaves every block whole, before or after).
    class CommitHold {
      public:
        explicit CommitHold(LooperHW& looper);
        ~CommitHold(); // finish() unless done, its result dropped
        CommitHold(const CommitHold&) = delete;
        CommitHold& operator=(const CommitHold&) = delete;
        // The kept-back commits, made now: true when all of them reached the card.
        bool finish();

      private:
        LooperHW& looper_;
        bool done_ = false;
    };
    // A commit asked for while held: kept back, true. False when none is held.
    bool heldBack(Preset* preset);
    // Writes the settings changed in the in-memory superblock onto the superblock as the card
    // holds it, in one transaction of the card (joining the one open); a failure is shown to
    // the user and the model keeps the change. Another program's change to other settings is
    // kept and taken into the model. True when the superblock reached the card (never on a
    // read-only model, nor when the transaction was refused: edits().takeRefusal() says why).
    bool commit();
    void commitAll();
    // While the constructor loads the card, commits write without flushing and tell the looper
    // (a preset, or null for the superblock); one flush at the end of loading covers them all.
    bool loading() const { return loading_; }
    void wroteWhileLoading(Preset* preset);
    // What loading's writes changed on the card (nothing for a read-only model), for a tool
    // to tell.
    struct LoadingChanges {
        bool superBlock = false;
        std::vector<int> presets; // the numbers of the presets whose header it changed
    };
    const LoadingChanges& loadingChanged() const { return loadingChanged_; }

    // The card's transactions: every commit of the model is made in one.
    CardEditor& edits() { return *edits_; }

    std::int64_t getBootOptions() const;
    std::vector<std::string> getPresetTitles() const;
    // The presets whose slot header is damaged, in order.
    std::vector<const Preset*> damagedPresets() const;
    std::string toString() const;

  private:
    // The step a commit of the superblock makes when no edit named it.
    Change globalSettingsChange() const;
    // Flushes what loading wrote; when that fails, each of those writes is reported as a
    // failed commit, as it would have been with a flush of its own.
    void flushLoadingWrites();
    void noteLoadingChanges(const NamedItems& superBlockAsRead,
                            const std::vector<std::optional<NamedItems>>& headersAsRead);
    // Runs work on the superblock under the card's transaction: false when it was refused or
    // failed (both already told).
    bool superBlockCardWork(const std::function<void()>& work);
    void superBlockCommitFailed(const std::exception& e);
    void decodeGlobalSettings();
    void reconcileBlankCanvas();
    void copySavedBlankCanvas(Preset& canvas);
    void getBlankCanvasFeatureFlags(const NamedItems& superBlock, Preset& canvas);
    void saveDefaultBlankCanvas(const Preset& canvas);
    void decodeSavedBlankCanvas();

    // A setting's value as the superblock holds it: an inverted bit is 1 when off.
    std::int64_t storedValue(const LooperSetting& setting) const;
    void decode(DecodedWhen when);
    void changed(const std::string& what, const std::string& value) const;

    std::unique_ptr<CardEditor> edits_;
    int holds_ = 0;
    bool superBlockHeld_ = false;
    std::vector<Preset*> presetsHeld_;
    // The superblock as the card holds it: as read, then as last written.
    NamedItems superBlockOnCard_;
    bool loading_ = false;
    bool superBlockWrittenWhileLoading_ = false;
    std::vector<Preset*> presetsWrittenWhileLoading_;
    LoadingChanges loadingChanged_;
};
