// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/PresetCopy.h"

#include "DiskIO/format/DiskSectorFields.h"
#include "DiskIO/format/LooperDisk.h"
#include "model/CardDamage.h"
#include "model/LooperHW.h"
#include "model/Preset.h"
#include "model/PresetNumbers.h"
#include "model/SettingChange.h"
#include "model/SettingsTable.h"

#include <stdexcept>
#include <variant>

namespace SH = SlotHeaderFields;

namespace {

// The field's stored form, word for word; a bit field takes exactly its own bits.
void copyField(const SettingField& field, const NamedItems& from, NamedItems& to) {
    // The variant's alternative decides how the value moves: a whole field through get and set, a
    // bit field through putLowBits, which leaves the neighbouring bits of the shared word alone.
    if (const auto* whole = std::get_if<WholeField>(&field))
        whole->set(to, whole->get(from));
    else if (const auto* bits = std::get_if<BitsField>(&field))
        bits->putLowBits(to, bits->get(from));
}

} // namespace

// The order matters: both numbers are known to be in range before damagedPresetRefusal gets them.
// With 10 presets, `from` may be 0 to 9 and `to` 1 to 9; copying 0 onto 0 gets the blank canvas
// answer, not the one about its own settings.
std::string copySettingsRefusal(const LooperHW& looper, int from, int to) {
    if (std::string why = CardDamage::cardChangeRefusal(looper, "copied"); !why.empty())
        return why;
    const int count = static_cast<int>(looper.Presets.size());
    if (from < 0 || from >= count)
        return noSuchPreset(from, count, true);
    if (to == 0)
        return "The blank canvas (preset 0) takes its settings in Pedal Settings";
    if (to < 1 || to >= count)
        return noSuchPreset(to, count);
    if (from == to)
        return "A preset cannot take its own settings";
    return CardDamage::damagedPresetRefusal(looper, from, to);
}

SettingsCopied copySettings(LooperHW& looper, int from, int to) {
    if (const std::string why = copySettingsRefusal(looper, from, to); !why.empty())
        throw std::invalid_argument(why);
    Preset& source = *looper.Presets[static_cast<std::size_t>(from)];
    Preset& target = *looper.Presets[static_cast<std::size_t>(to)];
    SettingsCopied result;
    bool committed = false;
    Change change;
    change.what = "Settings of Preset " + std::to_string(from) + " (" + source.presetTitle + ")";
    CardEdit edit = target.edit(std::move(change));
    result.written = target.made(edit, [&] {
        // Starting from the target's own header keeps each field that is not copied below.
        NamedItems copied = *target.slotData;
        // What the source holds on the card now, read under the card's lock.
        const NamedItems onCard = looper.looperData->getSlotHeader(from);
        for (const PresetSetting* setting : PresetSettings::all())
            if (setting != &PresetSettings::Multiplier)
                copyField(setting->field, onCard, copied);
        copied[SH::SlotName.name()] = onCard[SH::SlotName.name()];
        // multiplierRefusal is given the model's multiplier, so the source model must first agree
        // with the header just read.
        source.reloadFromCard();
        result.multiplierKept = multiplierRefusal(target, source.multiplier);
        if (result.multiplierKept.empty())
            SH::Multiplier.set(copied, SH::Multiplier.get(onCard));
        // Only the header is replaced here, not the attributes; the reload after a successful
        // commit brings those into line and signals the change.
        target.slotData = copied;
        committed = target.commit();
        if (committed)
            target.reloadFromCard();
    });
    // `made` answers for the transaction and `committed` for the header write, whose failure
    // commit reports by returning false; both must hold.
    result.written = result.written && committed;
    return result;
}
