// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/BackupSummary.h"

#include "DiskIO/system/AmountText.h"

// Words one line from the manifest: slots counted from the card's geometry, audio layers from its
// members.
std::string backupSummary(const BackupManifest& manifest) {
    const std::size_t slots = manifest.geometry.slotEntries.size();
    std::size_t layers = 0;
    for (const Member& m : manifest.members)
        layers += m.kind == Member::Kind::Layer ? 1 : 0;
    // Zero is handled apart, as slots - 1 would wrap around; 4 slots give 3 presets.
    const std::string held =
        slots == 0   ? std::string("no slots")
        : slots == 1 ? std::string("the blank canvas alone")
                     : counted(slots - 1, "preset", "presets") + " and the blank canvas";
    return held + ", " + counted(layers, "audio layer", "audio layers");
}
