// SPDX-License-Identifier: GPL-3.0-or-later
// Building a looper model: the superblock, one preset per slot under a progress display, the
// global settings, and the blank canvas brought into line between superblock and preset 0.
#include "DiskIO/system/Diagnostics.h"
#include "model/LoadProgress.h"
#include "model/LooperHW.h"
#include "model/ModelMessages.h"
#include "model/Preset.h"

#include <optional>

namespace {

// Hides the progress display however loading ends.
class ProgressShown {
  public:
    ProgressShown(LoadProgress* progress, int presets) : progress_(progress) {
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
    LoadProgress* progress_;
};

} // namespace

LooperHW::LooperHW(std::string name, std::unique_ptr<LooperDisk> disk, LoadProgress* progress,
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
    ErrorCode = storedValue(LooperSettings::ErrorCode);
    MirrorShuffle = storedValue(LooperSettings::MirrorShuffle);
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

// The superblock's blank canvas into the looper and preset 0: the global settings decode, and
// preset 0 takes each one that mirrors it. The primary beat and the rate interval go through
// preset 0's setters, which write.
void LooperHW::copySavedBlankCanvas(Preset& canvas) {
    decodeSavedBlankCanvas();
    getBlankCanvasFeatureFlags(superBlock, canvas);
}

void LooperHW::getBlankCanvasFeatureFlags(const NamedItems&, Preset& canvas) {
    namespace PS = PresetSettings;
    for (const PresetSetting* setting : PS::all())
        if (setting->mirror && setting->mirror->decoded == DecodedWhen::BlankCanvas &&
            setting != &PS::PrimaryBeat && setting != &PS::Interval)
            canvas.takeStoredValue(*setting, this->*setting->mirror->attribute);
    // Preset 0 is out of initialization: these two calls write the superblock and slot 0.
    canvas.setPrimaryBeat(std::int64_t{1} << (MidiPrimaryBeat + 1), true);
    canvas.setInterval(static_cast<int>(RateInterval - 1));
}

// The preset defaults become the blank canvas, in memory only: they reach the card with the
// next superblock commit of any kind. The superblock's fade length is not touched.
void LooperHW::saveDefaultBlankCanvas(const Preset& canvas) {
    namespace PS = PresetSettings;
    for (const PresetSetting* setting : PS::all())
        if (setting->mirror && setting->mirror->group == SettingGroup::B &&
            setting != &PS::FadeLength)
            changeSetting(*setting->mirror, canvas.storedForm(*setting), false);
    FadeLength = canvas.FadeLength;
}
