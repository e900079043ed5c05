// SPDX-License-Identifier: GPL-3.0-or-later
// Audio transfer against its peers on a card image, side by side on this machine:
//  (a) export of a 5-minute stereo loop to WAV, against sox converting the same big-endian
//      words to a 24-bit WAV and against dd of the same bytes out of the image; then the same
//      for a loop whose peak is above 24 bits (a 24-bit source with -8388608), which export
//      scales, against sox on its words;
//  (b) the import as a user runs it: a whole cuebench-card import of a 5-minute WAV over the
//      recorded loop, with its history (and again with --no-history), against sox converting
//      the WAV to raw words plus dd of them into the loop's place with fsync, each ratio of
//      the runs of one round;
//  (c) the peak memory of a whole cuebench-card import of a 10-minute loop over a recorded
//      one, with its history, above that of a cuebench-card info of the same card (the
//      process's own start and the card's loading), as /usr/bin/time reports them; and the
//      growth of export's high-water mark in a process of its own.
// Prints medians and ratios. Usage: audio-bench WORKDIR [REPEATS]
//   CUEBENCH_CARD  the cuebench-card to run (default: ../tools/cuebench-card beside this)
#include "DiskIO/device/PhysicalDisk.h"
#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/system/Diagnostics.h"
#include "DiskIO/system/LargeBuffers.h"
#include "audio/AudioExport.h"
#include "audio/AudioImport.h"
#include "audio/CardAudio.h"
#include "audio/CommandRunner.h"
#include "tests/audio/CardPreset.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sndfile.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int SLOT = 1;
constexpr std::int64_t RATE = CARD_SAMPLE_RATE;

// Slot 1 of a card image, recorded the way the model records it.
std::unique_ptr<CardPreset> benchPreset(const std::string& image) {
    return std::make_unique<CardPreset>(
        std::make_unique<LooperDisk>(PhysicalDisk::openImage(image)), SLOT);
}

// Where the base layer of loop 1 begins in the image, in bytes.
std::uint64_t baseByte(const std::string& image) {
    LooperDisk disk(PhysicalDisk::openImage(image));
    return (disk.getLayerStartAddresses(SLOT)[0].firstSector + PARTITION_START) * SECTOR_SIZE;
}

// No progress; a warning fails the run.
class Failures : public UserMessages {
  public:
    void warning(const std::string& title, const std::string& text,
                 const std::string& output = {}) override {
        std::cerr << "popup: " << title << ": " << withOutput(text, output) << std::endl;
        failed = true;
    }
    bool ask(const std::string& title, const std::string& text, const std::string&,
             const std::string&) override {
        warning(title, text);
        return false;
    }
    void notice(const std::string&, const std::string&) override {}
    bool failed = false;
};

void run(const std::vector<std::string>& command) {
    const CommandResult r = runCommand(command);
    if (r.exitStatus != 0) {
        std::cerr << command[0] << " failed: " << r.errors << std::endl;
        std::exit(1);
    }
}

// A formatted 4 GiB sparse card image; slot 1 has room for more than 10 minutes in loop 1.
void makeCard(const std::string& image) {
    fs::remove(image);
    { std::ofstream(image, std::ios::binary); }
    fs::resize_file(image, 4294967296ull);
    makeNewCard(PhysicalDisk::openImage(image), 2, 114);
}

// A 24-bit stereo 44.1 kHz WAV of noise, as the converter leaves it; with `fullScale` one
// sample is -8388608, whose size is above every 24-bit peak and makes export scale.
void makeWav(const std::string& path, std::int64_t frames, bool fullScale = false) {
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = RATE;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    std::mt19937 gen(1);
    std::uniform_int_distribution<int> dist(-8388607, 8388607);
    std::vector<int> block(2 * 65536);
    for (std::int64_t done = 0; done < frames; done += 65536) {
        const std::int64_t n = std::min<std::int64_t>(65536, frames - done);
        for (auto& s : block)
            s = dist(gen) * 256;
        if (fullScale && done == 0)
            block[1] = -8388608 * 256;
        sf_writef_int(f, block.data(), n);
    }
    sf_close(f);
}

// Each run starts with no dirty pages left by the one before, so that no run pays for the
// write-back of another's output.
template <class F> double seconds(F&& f) {
    ::sync();
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long maxRssKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A whole process, its output dropped: the seconds it took and its peak resident set in KiB,
// as /usr/bin/time measures it (a process of its own, so the bench's pages are not counted).
struct ChildRun {
    double seconds = 0;
    long peakKiB = 0;
};
ChildRun runWhole(const std::vector<std::string>& command) {
    const fs::path report =
        fs::temp_directory_path() / ("audio-bench-time-" + std::to_string(getpid()));
    std::vector<std::string> timed{"/usr/bin/time", "-f", "%M", "-o", report.string()};
    timed.insert(timed.end(), command.begin(), command.end());
    ChildRun r;
    r.seconds = seconds([&] { run(timed); });
    std::ifstream(report) >> r.peakKiB;
    fs::remove(report);
    return r;
}

std::string cardTool(const char* self) {
    if (const char* tool = std::getenv("CUEBENCH_CARD"))
        return tool;
    return (fs::absolute(self).parent_path().parent_path() / "tools" / "cuebench-card").string();
}

struct Spread {
    double min, median, max;
};
Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

void importInto(const std::string& image, const std::string& wav) {
    const auto preset = benchPreset(image);
    Progress quiet;
    Failures failures;
    TransferReporter reporter(quiet, failures);
    if (writeWaveFile(*preset, 0, wav, reporter) != TransferOutcome::Done || failures.failed)
        std::exit(1);
}

void exportFrom(const std::string& image, const std::string& out) {
    const auto preset = benchPreset(image);
    Progress quiet;
    Failures failures;
    TransferReporter reporter(quiet, failures);
    if (saveAudioFromSlot(*preset, 1, out, reporter) != TransferOutcome::Done || failures.failed)
        std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    keepLargeBuffersForReuse();
    if (argc < 2) {
        std::cerr << "usage: audio-bench WORKDIR [REPEATS]" << std::endl;
        return 2;
    }
    Diagnostics::setStream(nullptr);
    const fs::path work = argv[1];
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    fs::create_directories(work);
    const std::string image = (work / "card.img").string();
    const std::string wav = (work / "converted.wav").string();
    const std::string words = (work / "words.raw").string();

    if (std::string(argc > 3 ? argv[3] : "") == "memory") {
        // (c) in a fresh process: the growth of the high-water mark over a 10-minute loop's
        // export (the import's is measured as a whole cuebench-card process).
        const long base = maxRssKiB();
        const long afterImport = base;
        exportFrom(image, (work / "export.wav").string());
        const long afterExport = maxRssKiB();
        std::cout << (afterImport - base) / 1024.0 << " " << (afterExport - base) / 1024.0
                  << std::endl;
        return 0;
    }

    const std::int64_t frames5 = 5 * 60 * RATE;
    std::cout << "Preparing a card image and a 5-minute 24-bit stereo WAV in " << work << std::endl;
    makeCard(image);
    makeWav(wav, frames5);
    importInto(image, wav);
    const std::uint64_t base = baseByte(image);
    const std::uint64_t wordBytes =
        static_cast<std::uint64_t>(frames5 - frames5 % LOOP_LENGTH_FRAME_MULTIPLE) * 8;
    const std::string skip = "skip=" + std::to_string(base);
    run({"dd", "if=" + image, "of=" + words, "bs=2M", "iflag=skip_bytes,count_bytes", skip,
         "count=" + std::to_string(wordBytes), "status=none"});

    // The scaled export first, on a loop of its own, beside sox on that loop's words.
    std::vector<double> scaled, scaledSox;
    makeWav(wav, frames5, true);
    importInto(image, wav);
    run({"dd", "if=" + image, "of=" + words, "bs=2M", "iflag=skip_bytes,count_bytes", skip,
         "count=" + std::to_string(wordBytes), "status=none"});
    for (int i = 0; i < repeats; ++i) {
        for (const char* output : {"export.wav", "sox.wav"})
            fs::remove(work / output);
        scaled.push_back(seconds([&] { exportFrom(image, (work / "export.wav").string()); }));
        scaledSox.push_back(seconds([&] {
            run({"sox", "-t", "raw", "-e", "signed", "-b", "32", "-B", "-c", "2", "-r", "44100",
                 words, "-b", "24", (work / "sox.wav").string()});
        }));
    }
    std::vector<double> scaledRatios;
    for (int i = 0; i < repeats; ++i)
        scaledRatios.push_back(scaled[i] / scaledSox[i]);
    std::sort(scaledRatios.begin(), scaledRatios.end());
    makeWav(wav, frames5);
    importInto(image, wav);
    run({"dd", "if=" + image, "of=" + words, "bs=2M", "iflag=skip_bytes,count_bytes", skip,
         "count=" + std::to_string(wordBytes), "status=none"});

    const std::string tool = cardTool(argv[0]);
    setenv("XDG_DATA_HOME", (work / "data").c_str(), 1); // the history, in a folder of the bench's
    const std::vector<std::string> importCommand{tool, "import", image, "1", "1", wav};
    std::vector<std::string> noHistory = importCommand;
    noHistory.push_back("--no-history");
    const auto peerImport = [&] {
        run({"sox", wav, "-t", "raw", "-e", "signed", "-b", "32", "-B", words});
        run({"dd", "if=" + words, "of=" + image, "bs=2M", "oflag=seek_bytes",
             "seek=" + std::to_string(base), "conv=notrunc,fsync", "status=none"});
    };
    std::vector<double> ours, sox, ddOut, importRatios, noHistoryRatios, historyOverNone;
    for (int i = 0; i < repeats; ++i) {
        // Every run writes a new file, as a user saving a loop does: replacing the previous
        // run's output would add the file system's replace-and-flush work to whichever peer
        // happens to overwrite.
        for (const char* output : {"export.wav", "sox.wav", "dd.raw"})
            fs::remove(work / output);
        ours.push_back(seconds([&] { exportFrom(image, (work / "export.wav").string()); }));
        sox.push_back(seconds([&] {
            run({"sox", "-t", "raw", "-e", "signed", "-b", "32", "-B", "-c", "2", "-r", "44100",
                 words, "-b", "24", (work / "sox.wav").string()});
        }));
        ddOut.push_back(seconds([&] {
            run({"dd", "if=" + image, "of=" + (work / "dd.raw").string(), "bs=2M",
                 "iflag=skip_bytes,count_bytes", skip, "count=" + std::to_string(wordBytes),
                 "status=none"});
        }));
        const double withHistory = runWhole(importCommand).seconds;
        const double peer = seconds(peerImport);
        const double without = runWhole(noHistory).seconds;
        importRatios.push_back(withHistory / peer);
        noHistoryRatios.push_back(without / peer);
        historyOverNone.push_back(withHistory / without);
    }
    const double e = median(ours), s = median(sox), d = median(ddOut);
    std::printf("export 5 min to WAV:   %.3f s   sox %.3f s   dd %.3f s\n", e, s, d);
    std::printf("RATIO export/sox   %.2f  (target <= 0.70)\n", e / s);
    std::printf("RATIO export/dd    %.2f  (target <= 1.60)\n", e / d);
    const auto printSpread = [](const char* name, const std::vector<double>& v, const char* goal) {
        const Spread r = spread(v);
        std::printf("RATIO %-38s min %.2f  median %.2f  max %.2f  (%s)\n", name, r.min, r.median,
                    r.max, goal);
    };
    printSpread("import 5 min (history) / sox+dd fsync", importRatios, "target <= 1.10");
    printSpread("import 5 min --no-history / sox+dd", noHistoryRatios, "target <= 1.10");
    printSpread("import 5 min history / --no-history", historyOverNone, "target <= 1.40");
    std::printf("export 5 min, scaled:  %.3f s   sox %.3f s\n", median(scaled), median(scaledSox));
    std::printf("RATIO scaled export/sox  min %.2f  median %.2f  max %.2f  (target <= 0.60)\n",
                scaledRatios.front(), scaledRatios[scaledRatios.size() / 2], scaledRatios.back());

    // (c) a 10-minute loop over a recorded one, in whole processes.
    makeWav(wav, 2 * frames5);
    runWhole(noHistory);
    const long loadedKiB = runWhole({tool, "info", image}).peakKiB;
    const long importKiB = runWhole(importCommand).peakKiB;
    std::printf("MEMORY 10-min import with history: peak RSS %.1f MiB, %.1f MiB above info's "
                "(target <= 16 MiB)\n",
                importKiB / 1024.0, (importKiB - loadedKiB) / 1024.0);
    const CommandResult memory = runCommand({argv[0], work.string(), "1", "memory"});
    double importGrowth = 0, exportGrowth = 0;
    if (memory.exitStatus != 0 ||
        std::sscanf(memory.output.c_str(), "%lf %lf", &importGrowth, &exportGrowth) != 2) {
        std::cerr << "memory run failed: " << memory.errors << std::endl;
        return 1;
    }
    (void)importGrowth;
    std::printf("MEMORY 10-min loop: export +%.1f MB in its process  (target < 16 MB)\n",
                exportGrowth);
    fs::remove_all(work);
    return 0;
}
