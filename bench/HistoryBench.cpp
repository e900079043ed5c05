// SPDX-License-Identifier: GPL-3.0-or-later
// The time a history snapshot adds to an erase: the erase alone against the erase with its
// snapshot taken before and its step recorded after, on a card image, median of many runs.
// Usage: history-bench CARD PRESET HISTORY-FOLDER [REPEATS]   (run by bench/history-bench)
#include "DiskIO/device/PhysicalDisk.h"
#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/system/Diagnostics.h"
#include "history/History.h"
#include "model/LooperHW.h"
#include "model/Preset.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F> double seconds(F f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: history-bench CARD PRESET HISTORY-FOLDER [REPEATS]\n");
        return 2;
    }
    Diagnostics::setStream(nullptr);
    const int presetNum = std::stoi(argv[2]);
    const int repeats = argc > 4 ? std::stoi(argv[4]) : 50;
    auto disk = std::make_unique<LooperDisk>(PhysicalDisk::openImage(argv[1]));
    if (disk->validate()) {
        std::fprintf(stderr, "%s is not a looper card\n", argv[1]);
        return 1;
    }
    LooperHW looper("bench", std::move(disk));
    LooperDisk& card = *looper.looperData;
    Preset& preset = *looper.Presets.at(static_cast<std::size_t>(presetNum));
    const std::uint64_t headerSector = static_cast<std::uint64_t>(
        card.getSlotHeaderSizeAndAddress(presetNum)["FirstSector"].toInt());
    const Bytes recorded = card.readRawSectors(headerSector, 1);
    // Each run starts from the recorded preset, as the card and the model hold it (the model
    // reads it back, or it would take the header put back for another program's change).
    const auto reset = [&] {
        card.writeRawSectors(headerSector, recorded);
        card.flush();
        preset.reloadFromCard();
    };
    HistoryOptions options;
    options.root = argv[3];
    options.tool = "history-bench";
    CardHistory history(card, options); // opened once, as the editor keeps it
    std::vector<double> alone, kept;
    for (int i = 0; i < repeats; ++i) {
        reset();
        alone.push_back(seconds([&] {
            preset.eraseAudio();
            card.flush();
        }));
        reset();
        kept.push_back(seconds([&] {
            Change change;
            change.preset = presetNum;
            change.what = "Erase Audio";
            PendingStep step = history.begin(change);
            preset.eraseAudio();
            card.flush();
            step.finish();
        }));
    }
    reset();
    const double a = median(alone), k = median(kept);
    std::printf("erase alone %.2f ms, with its snapshot %.2f ms: ratio %.1f (median of %d)\n",
                a * 1e3, k * 1e3, k / a, repeats);
    return 0;
}
