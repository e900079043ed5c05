// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the reader of converted WAV files, as the import uses it: the header facts, the
// peak scan, a rewind and the big-endian chunks for the card.
#include "audio/WaveReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = [] {
        static std::string name = "/tmp/wavefuzz-" + std::to_string(::getpid()) + ".wav";
        // The run's one input file goes when the run ends.
        std::atexit([] { std::remove(name.c_str()); });
        return name;
    }();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    try {
        WaveFile file(path);
        getAbsMaxVal(file, 4096);
        file.rewind();
        const auto chunks = loadAudioIterator(file, 4096);
        while (const auto chunk = chunks()) {
            if (chunk->size() % 512 != 0)
                __builtin_trap(); // every chunk for the card is whole sectors
        }
    } catch (const WaveFileError&) {
    }
    return 0;
}
