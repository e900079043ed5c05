// SPDX-License-Identifier: GPL-3.0-or-later
// Building a looper model: the superblock, one preset per slot under a progress display, the
// global settings, and the blank canvas brought into line between superblock and preset 0.
#include "DiskIO/system/Diagnostics.h"
#include "DiskIO/system/Progress.h"
#include "model/LooperHW.h"
#include "model/ModelMessages.h"
#include "model/Preset.h"

#include <optional>

namespace {

// Hides the progress display however loading ends.
class ProgressShown {
  public:
    ProgressShown(Progress* progress, int presets) : progress_(progress) {
        if (progress_)
            progress_->start(ModelMessages::LOADING_TITLE, ModelMessages::INITIALIZING_PRESETS, 0,
                             presets);
    }
    ~ProgressShown() {
        if (progress_)
            progress_->finish();
    }
    void setValue(int value) {
        if (progress_)
            progress_->setValue(value);
    }

  private:
    Progress* progress_;
};

} // namespace

LooperHW::LooperHW(std::string name, std::unique_ptr<LooperDisk> disk, Progress* progress,
                   bool readOnly, EditHooks* hooks)
    : looperName(std::move(name)), readOnly(readOnly), looperData(std::move(disk)),
      superBlock(looperData->getSuperBlock()),
      edits_(std::make_unique<CardEditor>(*looperData, hooks)), superBlockOnCard_(superBlock) {
    // Loading reads and writes the card under its lock, as one transaction without a step of
    // its own: its writes (default titles, the blank canvas) are made onto what it read.
    std::optional<CardEdit> loadingEdit;
    if (!readOnly) {
        loadingEdit.emplace(*edits_, Change{}, CardEdit::Record::NoStep);
        loadingEdit->beforeWrite();
        superBlock = superBlockOnCard_ = looperData->getSuperBlock();
    }
    ErrorCode = superBlock["ErrorCode"].toInt();
    MirrorShuffle = superBlock["MirrorShuffle"].toInt();
    Diagnostics::out() << "ErrorCode:" << ErrorCode << std::endl;
    Diagnostics::out() << "Mirror Shuffle:" << MirrorShuffle << std::endl;

    const int presets = static_cast<int>(looperData->getSlotsInfo()["Slots"].list().size());
    // Loading's writes (a header for each preset without a stored name, the blank canvas) are
    // flushed once at its end rather than each on its own: a card of 61 untitled presets would
    // otherwise wait for 62 flushes before the editor opens.
    loading_ = true;
    try {
        {
            ProgressShown shown(progress, presets);
            for (int slot = 0; slot < presets; ++slot) {
                shown.setValue(slot);
                Presets.push_back(
                    std::make_unique<Preset>(this, slot, looperData->getSlotHeader(slot)));
                Presets.back()->presetInitialization = false;
            }
            shown.setValue(presets);
        }
        decodeGlobalSettings();
        reconcileBlankCanvas();
    } catch (...) {
        // Construction ends with the error; what was written still goes to the card.
        try {
            looperData->flush();
        } catch (const std::exception&) {
            // the error that ended loading is the one worth telling
        }
        throw;
    }
    flushLoadingWrites();
}

// A card whose slot table lists no slot has no preset 0 to receive or give the blank canvas:
// a saved canvas is decoded into the looper alone, and nothing is written.
void LooperHW::reconcileBlankCanvas() {
    if (Presets.empty()) {
        Diagnostics::out() << "No slots: the blank canvas is not reconciled" << std::endl;
        if (SlotValid == 1)
            decodeSavedBlankCanvas();
        return;
    }
    Preset& canvas = *Presets[0];
    if (SlotValid == 1)
        copySavedBlankCanvas(canvas);
    else
        saveDefaultBlankCanvas(canvas);
}

void LooperHW::copySavedBlankCanvas(Preset& canvas) {
    AgingUIValue = superBlock["AgingUIValue"].toInt();
    canvas.agingUIValue = AgingUIValue;
    Multiplier = superBlock["Multiplier"].toInt();
    canvas.multiplier = multiplierIndexForFactor(Multiplier);
    MidiBeatsPerMeasure = superBlock["MidiBeatsPerMeasure"].toInt();
    canvas.BeatsIn = MidiBeatsPerMeasure;
    getBlankCanvasFeatureFlags(superBlock, canvas);
    FadeLength = superBlock["FadeLength"].toInt();
    canvas.FadeLength = FadeLength;
}

void LooperHW::getBlankCanvasFeatureFlags(const NamedItems&, Preset& canvas) {
    // Preset 0 is out of initialization: these two calls write the superblock and slot 0.
    MidiPrimaryBeat = getOption("MidiPrimaryBeat");
    canvas.setPrimaryBeat(std::int64_t{1} << (MidiPrimaryBeat + 1), true);
    RateInterval = getOption("RateInterval");
    canvas.setInterval(static_cast<int>(RateInterval - 1));

    RateMap = canvas.RateMap = static_cast<int>(getOption("RateMap"));
    ExpMap = canvas.ExpMap = static_cast<int>(getOption("ExpMap"));
    VarExpMap = canvas.VarExpMap = static_cast<int>(getOption("VarExpMap"));
    ClickKill = getOption("ClickKill");
    canvas.ClickKill = ClickKill != 0;
    AgingActive = getOption("AgingActive");
    canvas.agingActive = AgingActive != 0;
    SyncEnabled = getOption("SyncEnabled");
    canvas.syncEnabled = SyncEnabled != 0;
    SeriesMode = getOption("SeriesMode");
    canvas.series = SeriesMode != 0;
    SplitMode = getOption("SplitMode");
    canvas.split = SplitMode != 0;
    ArmMode = canvas.armMode = static_cast<int>(getOption("ArmMode"));
    StopMode = canvas.stopMode = static_cast<int>(getOption("StopMode"));
}

// The preset defaults become the blank canvas, in memory only: they reach the card with the
// next superblock commit of any kind.
void LooperHW::saveDefaultBlankCanvas(const Preset& canvas) {
    setAgingUIValue(canvas.agingUIValue, false);
    setMultiplier(factorForMultiplierIndex(canvas.multiplier), false);
    setMidiBeatsPerMeasure(canvas.BeatsIn, false);
    setPrimaryBeat(canvas.PrimaryBeat, false);
    setRateInterval(std::int64_t{canvas.Interval} + 1, false);
    setExpMap(canvas.ExpMap, false);
    setVarExpMap(canvas.VarExpMap, false);
    setClickKill(canvas.ClickKill, false);
    setAgingActive(canvas.agingActive, false);
    setSyncEnabled(canvas.syncEnabled, false);
    setSeriesMode(canvas.series, false);
    setSplitMode(canvas.split, false);
    setArmMode(canvas.armMode, false);
    setStopMode(canvas.stopMode, false);
    FadeLength = canvas.FadeLength;
}
