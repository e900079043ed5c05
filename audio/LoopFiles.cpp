// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/LoopFiles.h"

#include "model/LooperHW.h"
#include "model/Preset.h"

// Index 0 of the presets is skipped, and each entry points at the looper's own Preset, so the list
// must not be used after that preset is gone.
std::vector<LoopFile> recordedLoopFiles(LooperHW& looper, const std::filesystem::path& folder) {
    std::vector<LoopFile> files;
    for (std::size_t n = 1; n < looper.Presets.size(); ++n) {
        Preset& preset = *looper.Presets[n];
        for (int loop = 1; loop <= 2; ++loop)
            if (preset.loopRec[loop - 1])
                files.push_back({&preset, loop, folder / preset.getLoopFileName(loop)});
    }
    return files;
}
