// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/CardDamage.h"

#include "model/LooperHW.h"
#include "model/Preset.h"

namespace CardDamage {

// With nothing damaged this gives "presets " and no number, so damagedPresetsText tests for an
// empty list before calling it.
std::string damagedPresetNames(const LooperHW& looper) {
    const std::vector<const Preset*> damaged = looper.damagedPresets();
    std::string names = damaged.size() == 1 ? "preset " : "presets ";
    // The separator goes before each number: for 1, 2 and 5 it is "", then ", ", then " and ".
    // Testing i == 0 first keeps a single preset, which is also the last, from starting with " and
    // ".
    for (std::size_t i = 0; i < damaged.size(); ++i)
        names += (i == 0                    ? ""
                  : i + 1 == damaged.size() ? " and "
                                            : ", ") +
                 std::to_string(damaged[i]->presetNum);
    return names;
}

std::string damagedPresetsText(const LooperHW& looper) {
    const std::vector<const Preset*> damaged = looper.damagedPresets();
    if (damaged.empty())
        return {};
    const bool one = damaged.size() == 1;
    std::string text = "The settings of " + damagedPresetNames(looper) + " on the card are " +
                       "damaged, so they cannot be shown:\n";
    // The heading's newline and the first entry's make a blank line; later entries follow on lines
    // of their own.
    for (const Preset* preset : damaged)
        text +=
            "\npreset " + std::to_string(preset->presetNum) + ": " + preset->damage.value_or("");
    return text + "\n\nCuebench shows " + (one ? "it" : "them") + " marked and writes nothing to " +
           (one ? "it" : "them") + ". " + (one ? RESTORE_HINT : RESTORE_THEM_HINT);
}

std::string damagedSlotTableText(const LooperHW& looper) {
    return "The card's slot table is damaged (" + looper.slotTableDamage.value_or("") +
           "), so no presets can be listed from it. Cuebench opens the card read-only and "
           "writes nothing to it. " +
           RESTORE_HINT;
}

// The slot table is tested first, so a card that is also read-only gets the message that says how
// to mend it.
std::string cardChangeRefusal(const LooperHW& looper, const std::string& what) {
    if (looper.slotTableDamage)
        return damagedSlotTableText(looper);
    if (looper.readOnly)
        return "The card is open read-only; nothing can be " + what;
    return {};
}

// Has no capital and no full stop, since damagedPresetRefusal sets it inside a sentence.
std::string presetDamageLine(const Preset& preset) {
    return "preset " + std::to_string(preset.presetNum) + " is damaged (" +
           preset.damage.value_or("") + "); nothing is written to it";
}

// The numbers index Presets unchecked, so the caller tests their range first, as presetsRefusal
// does.
std::string damagedPresetRefusal(const LooperHW& looper, int a, int b) {
    for (int n : {a, b}) {
        const Preset& preset = *looper.Presets[static_cast<std::size_t>(n)];
        // A preset without slotData is refused too: the copy checks dereference it once this
        // returns empty.
        if (preset.damage || !preset.slotData)
            return "The card's " + presetDamageLine(preset) + ". " + RESTORE_HINT;
    }
    return {};
}

} // namespace CardDamage
