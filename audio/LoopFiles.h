// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <vector>

class LooperHW;
class Preset;

// Every recorded loop of a card as a file in one folder, named by the loop file name rule:
// what saving all loops writes, in the editor and from the command line.
struct LoopFile {
    Preset* preset;
    int loop; // 1 or 2
    std::filesystem::path path;
};

// Presets from 1 up, loop 1 before loop 2; loops without audio are left out.
std::vector<LoopFile> recordedLoopFiles(LooperHW& looper, const std::filesystem::path& folder);
