// SPDX-License-Identifier: GPL-3.0-or-later
// The step a restore makes.
#include "history/RestoreChange.h"

#include <filesystem>

Change restoreChange(const BackupManifest& manifest, std::optional<int> preset,
                     const std::string& file) {
    Change change;
    change.preset = preset ? *preset : WHOLE_CARD;
    // The step's text shows the file name alone, without its folders.
    const std::string name = std::filesystem::path(file).filename().string();
    change.what =
        preset ? "Restore preset " + std::to_string(*preset) + " from " + name : "Restore " + name;
    // Without a preset every layer in the manifest counts. Headers and the superblock are passed
    // over, since `overwrites` is for audio.
    for (const Member& m : manifest.members)
        if (m.kind == Member::Kind::Layer && (!preset || m.preset == *preset))
            change.overwrites.push_back({m.preset, m.loop, m.layer, m.firstSector, m.sectors});
    return change;
}
