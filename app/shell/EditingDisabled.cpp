// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/EditingDisabled.h"

#include "app/shell/PedalBackup.h"
#include "model/CardDamage.h"
#include "model/LooperHW.h"

namespace EditingDisabled {

QString line(const LooperHW& looper, const std::vector<std::string>& readOnlyCards) {
    if (writeProtected(looper, readOnlyCards))
        return QStringLiteral("Read-only: the card at %1 cannot be written (its lock switch, or "
                              "the file's permissions), so editing is disabled. Its loops "
                              "still play, save and back up.")
            .arg(QString::fromStdString(readOnlyCards.empty()
                                            ? PedalBackup::cardPath().value_or("being edited")
                                            : readOnlyCards.front()));
    if (looper.slotTableDamage)
        return QStringLiteral("Read-only: the card's slot table is damaged, so no presets can be "
                              "listed and nothing is written. ") +
               QString::fromUtf8(CardDamage::RESTORE_HINT);
    return {};
}

bool writeProtected(const LooperHW& looper, const std::vector<std::string>& readOnlyCards) {
    return !readOnlyCards.empty() || (looper.readOnly && !looper.slotTableDamage);
}

} // namespace EditingDisabled
