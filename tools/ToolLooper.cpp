// SPDX-License-Identifier: GPL-3.0-or-later
// The looper model for a command: loaded as the editor loads it, progress on the terminal.
#include "tools/ToolLooper.h"

#include "DiskIO/system/Progress.h"
#include "model/CardDamage.h"
#include "model/ModelPopup.h"
#include "model/Preset.h"
#include "model/PresetNumbers.h"
#include "tools/CardTool.h"
#include "tools/LineProgress.h"
#include "tools/ToolHistory.h"

ToolLooper::ToolLooper(const std::string& path, OpenMode mode) {
    auto card = openValidatedCard(path, mode);
    ModelPopup::setMessages(&messages_);
    LineProgress loading;
    try {
        looper_ =
            std::make_unique<LooperHW>(std::string(LOOPER_DISPLAY_NAME), std::move(card), &loading,
                                       mode == OpenMode::ReadOnly, &toolEditHooks());
    } catch (const EditRefused& e) {
        // Loading a card to change it waits for the card's lock first.
        ModelPopup::setMessages(nullptr);
        refusedChange(e);
    } catch (...) {
        ModelPopup::setMessages(nullptr);
        throw;
    }
}

ToolLooper::~ToolLooper() {
    ModelPopup::setMessages(nullptr);
}

Preset& ToolLooper::preset(int number, bool blankCanvas) {
    if (looper_->slotTableDamage)
        throw CardToolError(CardDamage::damagedSlotTableText(*looper_));
    const int count = static_cast<int>(looper_->Presets.size());
    const int first = blankCanvas ? 0 : 1;
    if (number == 0 && !blankCanvas)
        throw CardToolError("Preset 0 is the blank canvas, which this command does not take: " +
                            presetRange(1, count - 1) + " (set CARD 0 changes the blank canvas)");
    if (number < first || number >= count)
        throw CardToolError(noSuchPreset(number, count, blankCanvas));
    Preset& found = *looper_->Presets[static_cast<std::size_t>(number)];
    if (found.damage)
        throw CardToolError("The card's " + CardDamage::presetDamageLine(found) + ". " +
                            CardDamage::RESTORE_HINT);
    return found;
}
