// SPDX-License-Identifier: GPL-3.0-or-later
// Building a looper model: the superblock, one preset per slot under a progress display, the
// global settings, and the blank canvas brought into line between superblock and preset 0.
#include "DiskIO/format/CardCheck.h"
#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/DiskSectorLayout.h"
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

// The slot table, or nothing when its checksum says it is damaged (why goes to `damage`).
std::optional<NamedItems> readSlotTable(LooperDisk& card, std::optional<std::string>& damage) {
    try {
        return card.getSlotsInfo();
    } catch (const ChecksumException& e) {
        damage = e.what();
        Diagnostics::out() << "The slot table is damaged: " << e.what() << std::endl;
        return std::nullopt;
    }
}

} // namespace

LooperHW::LooperHW(std::string name, std::unique_ptr<LooperDisk> disk, Progress* progress,
                   bool openReadOnly, EditHooks* hooks)
    : looperName(std::move(name)), readOnly(openReadOnly), looperData(std::move(disk)),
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
    const NamedItems superBlockAsRead = superBlockOnCard_;
    std::vector<std::optional<NamedItems>> headersAsRead;
    ErrorCode = storedValue(LooperSettings::ErrorCode);
    MirrorShuffle = storedValue(LooperSettings::MirrorShuffle);
    Diagnostics::out() << "ErrorCode:" << ErrorCode << std::endl;
    Diagnostics::out() << "Mirror Shuffle:" << MirrorShuffle << std::endl;

    // A damaged slot table places no slot: the card opens read-only, without presets.
    const std::optional<NamedItems> table = readSlotTable(*looperData, slotTableDamage);
    if (slotTableDamage) {
        readOnly = true;
        loadingEdit.reset();
    }
    const Value::List noSlots;
    const Value::List& slotList = table ? (*table)["Slots"].list() : noSlots;
    const int presets = static_cast<int>(slotList.size());
    const std::uint64_t diskSectors = looperData->OurDisk().getSize() / SECTOR_SIZE;
    // Loading's writes (a header for each preset without a stored name, the blank canvas) are
    // flushed once at its end rather than each on its own: a card of 61 untitled presets would
    // otherwise wait for 62 flushes before the editor opens.
    loading_ = true;
    try {
        {
            ProgressShown shown(progress, presets);
            for (int slot = 0; slot < presets; ++slot) {
                shown.setValue(slot);
                // Each header is read once and judged as `check` judges it; a damaged one is
                // never taken for settings, nor written.
                const NamedItems& entry = slotList[static_cast<std::size_t>(slot)].record();
                const auto first = static_cast<std::uint64_t>(entry["FirstSector"].toInt());
                const Bytes block = looperData->readRawSectors(first, 1);
                const std::optional<std::string> damage = slotHeaderFault(
                    block, slot, first, static_cast<std::uint64_t>(entry["SizeInMB"].toInt()),
                    diskSectors);
                if (damage) {
                    Diagnostics::out()
                        << "Preset " << slot << " is damaged: " << *damage << std::endl;
                    headersAsRead.emplace_back();
                    Presets.push_back(std::make_unique<Preset>(this, slot, std::nullopt, damage));
                } else {
                    headersAsRead.push_back(DiskSectorLayout::parseSlotHeaderBlock(block));
                    Presets.push_back(std::make_unique<Preset>(this, slot, headersAsRead.back()));
                }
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
    noteLoadingChanges(superBlockAsRead, headersAsRead);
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
