// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/EditingDisabled.h"

#include "DiskIO/device/PhysicalDisk.h"
#include "model/CardDamage.h"
#include "model/LooperHW.h"

namespace EditingDisabled {

namespace {

// The device or image the model reads, as the user named it.
std::string cardName(const LooperHW& looper) {
    // The cast gives null when the disk is not a PhysicalDisk, and the name then comes from the
    // disk's own toString().
    if (const auto* disk = dynamic_cast<const PhysicalDisk*>(&looper.looperData->OurDisk()))
        return disk->DrivePath;
    return looper.looperData->OurDisk().toString();
}

} // namespace

QString line(const LooperHW& looper, const std::vector<std::string>& readOnlyCards) {
    // Tested before the slot table: when a read-only card is listed and the table is damaged too,
    // the user reads about the write protection.
    if (writeProtected(looper, readOnlyCards))
        return QStringLiteral("Read-only: this card cannot be written (its lock switch, or the "
                              "file's permissions), so editing is disabled; its loops still play, "
                              "save and back up.");
    if (looper.slotTableDamage)
        return QStringLiteral(
                   "Read-only: the card's slot table is damaged and lists no presets. ") +
               QString::fromUtf8(CardDamage::RESTORE_HINT);
    return {};
}

QString card(const LooperHW& looper, const std::vector<std::string>& readOnlyCards) {
    // With several read-only cards listed, only the first is named.
    return QString::fromStdString(readOnlyCards.empty() ? cardName(looper) : readOnlyCards.front());
}

bool writeProtected(const LooperHW& looper, const std::vector<std::string>& readOnlyCards) {
    // A model that is read-only with a damaged slot table does not count here, so with no card
    // listed line() goes on to the damage text.
    return !readOnlyCards.empty() || (looper.readOnly && !looper.slotTableDamage);
}

} // namespace EditingDisabled
