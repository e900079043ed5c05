// SPDX-License-Identifier: GPL-3.0-or-later
// Waveform overviews of loops on a card image: the envelope of known signals, the read budget,
// the same overview from the words an import writes, and the cache's keys and files.
#include "DiskIO/format/LooperFormatConstants.h"
#include "audio/AudioImport.h"
#include "audio/LoopOverview.h"
#include "audio/LoopWriteWatch.h"
#include "audio/OverviewCache.h"
#include "audio/SampleConverters.h"
#include "tests/DiskIO/RecordingDisk.h"
#include "tests/audio/AudioFixtures.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <sndfile.h>
#include <sstream>

namespace {

// Checks loop overviews from both of their sources: sampled from sectors of a card image, and
// built from the bytes that pass by during a write. In the fixture, record puts a header and words
// on the card and then clears the disk log, readOverview steps an OverviewReader to its end, and
// sectorsRead works out from the log what that cost, so record has to come before the reading that
// is measured. BuildingWatcher passes an import's callbacks to an OverviewBuilder, whose result
// must equal the one read from the card. The last tests check which inputs change overviewKey, and
// that OverviewCache returns a stored overview but ignores a file that is damaged or made for
// another key.
constexpr int SLOT = 1;
constexpr std::uint64_t CARD_BYTES = 128ull << 20; // loop 1 layers of 4 MB: 8192 sectors
constexpr double FULL_SCALE = 8388608.0;
// 8000 sectors, so the loop still fits in the 8192 of its layer.
constexpr std::int64_t FRAMES = 8000 * FRAMES_PER_SECTOR; // 11.6 s, far more than the bins
// FRAMES is 512000 frames, so each column covers 1280 of them, which is 20 sectors.
constexpr int COLUMNS = 400;

using Signal = std::function<std::pair<double, double>(std::int64_t frame)>; // left, right

// Left and right alternate, two words to a frame. The signal must stay within -1 to 1: multiplying
// by 8388607 rather than 8388608 keeps a value of 1 inside 24 bits.
std::vector<std::int32_t> wordsOf(const Signal& signal, std::int64_t frames) {
    std::vector<std::int32_t> words;
    words.reserve(static_cast<std::size_t>(2 * frames));
    for (std::int64_t f = 0; f < frames; ++f) {
        const auto [left, right] = signal(f);
        words.push_back(static_cast<std::int32_t>(std::lround(left * 8388607)));
        words.push_back(static_cast<std::int32_t>(std::lround(right * 8388607)));
    }
    return words;
}

// The true envelope: every frame of each column, not a sample of them.
std::vector<OverviewColumn> exactColumns(const std::vector<std::int32_t>& words, int columns) {
    const auto frames = static_cast<std::int64_t>(words.size() / 2);
    std::vector<OverviewColumn> out(static_cast<std::size_t>(columns));
    // Column c takes the frames from c * frames / columns up to, but not including, the start of
    // the next column, so no frame is skipped or counted twice even when the division leaves a
    // remainder.
    for (int c = 0; c < columns; ++c) {
        OverviewColumn& column = out[c];
        // The range starts inside out, low at the top and high at the bottom, so the first frame
        // sets both. A column without frames, possible only with fewer frames than columns, would
        // stay that way.
        column.low = {1, 1};
        column.high = {-1, -1};
        for (std::int64_t f = c * frames / columns; f < (c + 1) * frames / columns; ++f)
            for (int ch = 0; ch < 2; ++ch) {
                const auto value = static_cast<float>(words[2 * f + ch] / FULL_SCALE);
                column.low[ch] = std::min(column.low[ch], value);
                column.high[ch] = std::max(column.high[ch], value);
            }
    }
    return out;
}

// A loop whose words are written straight into its base layer, under a header that says so.
class OverviewOnCard : public ::testing::Test {
  protected:
    void SetUp() override {
        // The recording disk sits between LooperDisk and the card image, so the reads that
        // LooperDisk makes end up in log, where sectorsRead finds them.
        auto recording = std::make_unique<RecordingDisk>(card.openDisk(), &log);
        preset =
            std::make_unique<CardPreset>(std::make_unique<LooperDisk>(std::move(recording)), SLOT);
        ASSERT_FALSE(preset->looperData().validate());
    }
    // Loop indexes count from 0 here and in recordLoop and absMaxVal, while getBaseAddress and
    // OverviewReader count loops from 1; hence the + 1 in their calls.
    void record(const std::vector<std::int32_t>& words, int loopIndex = 0) {
        // The peak goes into the header as a magnitude. Widening to 64 bits before abs matters for
        // the lowest 32-bit value, whose magnitude does not fit in 32 bits.
        std::uint32_t peak = 0;
        for (const std::int32_t w : words)
            peak = std::max(peak, static_cast<std::uint32_t>(std::abs(std::int64_t{w})));
        ASSERT_TRUE(preset->recordLoop(loopIndex, words.size(), peak));
        // Asked for only after recordLoop, since the header it wrote is what places the loop.
        const auto base = preset->looperData().getBaseAddress(SLOT, loopIndex + 1);
        ASSERT_TRUE(base);
        card.writeSectors(base->firstSector, toBigEndianWords(words));
        layer = *base;
        // Drops what the set-up itself did, so that sectorsRead counts only what happens after
        // this call.
        log.clear();
    }
    LoopOverview readOverview(int loopIndex = 0, std::uint64_t probesPerStep = 7) {
        OverviewReader reader(preset->looperData(), SLOT, loopIndex + 1,
                              preset->absMaxVal(loopIndex));
        // step does a limited amount of work and returns true once the reader is finished, whether
        // or not there is a result.
        while (!reader.step(probesPerStep)) {
        }
        EXPECT_TRUE(reader.result());
        // The check above does not stop the test, so a missing result becomes an empty overview
        // instead of an access to an empty optional.
        return reader.result().value_or(LoopOverview{});
    }
    // Sectors read inside the loop's layer, and in all.
    std::pair<std::uint64_t, std::uint64_t> sectorsRead() const {
        std::uint64_t inLayer = 0, all = 0;
        for (const std::string& line : log) {
            std::istringstream in(line);
            std::string what;
            std::uint64_t first = 0, count = 0;
            in >> what >> first >> count;
            if (what != "read")
                continue;
            // Every read counts towards the total; it also counts as audio, with its whole length,
            // if its first sector lies in the layer.
            all += count;
            // The log holds sector numbers of the whole disk, while the layer's are relative to
            // the partition.
            const std::uint64_t begin = PARTITION_START + layer.firstSector;
            if (first >= begin && first < begin + layer.capacitySectors)
                inLayer += count;
        }
        return {inLayer, all};
    }

    CardImage card{CARD_BYTES, 2};
    // Declared before preset so that it is destroyed after it: the disk inside preset writes to
    // this list through a pointer.
    std::vector<std::string> log;
    std::unique_ptr<CardPreset> preset;
    BaseLocation layer{};
};

} // namespace

TEST_F(OverviewOnCard, KnownSignalsMatchTheirEnvelopeWithinOnePercentAt400Columns) {
    const double pi = std::numbers::pi;
    const std::vector<std::pair<std::string, Signal>> signals = {
        {"silence",
         [](std::int64_t) {
             return std::pair{0.0, 0.0};
         }},
        {"sine",
         [pi](std::int64_t f) {
             // One period is about 44 frames, less than the 64 of a sector, so a single sampled
             // sector already shows the full swing.
             const double s = std::sin(2 * pi * 1000 * static_cast<double>(f) / 44100);
             return std::pair{0.8 * s, -0.3 * s};
         }},
        {"ramp",
         [](std::int64_t f) {
             // Climbs from -1 to 1 over the loop, so one column spans 2 / 400 = 0.005, half of the
             // error allowed below.
             const double x = -1 + 2 * static_cast<double>(f) / FRAMES;
             return std::pair{x, -0.5 * x};
         }},
        {"swell",
         [pi](std::int64_t f) { // a tone whose loudness rises and falls once
             // The right channel differs: its loudness grows from start to end.
             const double t = static_cast<double>(f) / FRAMES;
             const double s = std::sin(2 * pi * 2000 * static_cast<double>(f) / 44100);
             return std::pair{std::sin(pi * t) * s, t * s};
         }},
    };
    for (const auto& [name, signal] : signals) {
        SCOPED_TRACE(name);
        const auto words = wordsOf(signal, FRAMES);
        record(words);
        const auto drawn = overviewColumns(readOverview(), COLUMNS);
        const auto expected = exactColumns(words, COLUMNS);
        ASSERT_EQ(drawn.size(), expected.size());
        // The largest error at either edge of any column in either channel, as a fraction of full
        // scale.
        double worst = 0;
        for (int c = 0; c < COLUMNS; ++c)
            for (int ch = 0; ch < 2; ++ch)
                worst = std::max({worst, double(std::abs(drawn[c].low[ch] - expected[c].low[ch])),
                                  double(std::abs(drawn[c].high[ch] - expected[c].high[ch]))});
        EXPECT_LE(worst, 0.01);
    }
}

TEST_F(OverviewOnCard, ALongLoopIsReadWithinItsBudgetAndAShortOneSectorBySector) {
    record(wordsOf([](std::int64_t f) { return std::pair{f % 2 ? 0.5 : -0.5, 0.25}; }, FRAMES));
    const LoopOverview overview = readOverview();
    EXPECT_EQ(overview.bins.size(), OVERVIEW_BINS);
    const auto [inLayer, all] = sectorsRead();
    // 256 KB is 512 sectors, out of the 8000 that the loop occupies.
    EXPECT_LE(inLayer * 512, 256u * 1024);
    EXPECT_EQ(inLayer, OVERVIEW_BINS); // each sampled sector once
    EXPECT_LE(all - inLayer, 8u);      // the slot table and header that place the loop

    // 100 sectors: each read once, each its own bin.
    record(wordsOf(
        [](std::int64_t f) {
            return std::pair{f * 1e-5, -f * 1e-5};
        },
        100 * FRAMES_PER_SECTOR));
    const LoopOverview shortLoop = readOverview();
    EXPECT_EQ(shortLoop.bins.size(), 100u);
    // Counts the short loop alone, because record cleared the log of the long one.
    EXPECT_EQ(sectorsRead().first, 100u);
    // The left channel rises throughout, so the highest value of the last bin is the loop's last
    // frame: 100 * 64 - 1 = 6399, giving 0.06399 * 8388607, rounded to 536787.
    EXPECT_EQ(shortLoop.bins[99].high[0], std::lround(6399 * 1e-5 * 8388607));
}

TEST_F(OverviewOnCard, AnEmptyOrErasedLoopHasNoOverviewAndReadsNoAudio) {
    // Built directly because readOverview expects a result, and nothing has been recorded here.
    OverviewReader reader(preset->looperData(), SLOT, 1, 0);
    EXPECT_TRUE(reader.step(16));
    EXPECT_FALSE(reader.result());
    EXPECT_EQ(sectorsRead().first, 0u);
}

TEST_F(OverviewOnCard, ChunksOfAnyCutGiveTheOverviewReadFromTheCard) {
    const auto words = wordsOf(
        [](std::int64_t f) {
            return std::pair{std::sin(f * 0.001) * 0.9, std::cos(f * 0.0003) * 0.4};
        },
        FRAMES);
    record(words);
    const LoopOverview fromCard = readOverview();
    const Bytes bytes = toBigEndianWords(words);
    // Chunks of whole frames that end inside sectors, as well as whole-sector chunks.
    for (const std::size_t chunk : {std::size_t{1000}, std::size_t{4096 * 8}, bytes.size()}) {
        SCOPED_TRACE(chunk);
        // The builder is told the sector count, 8000 here, and the peak before any data arrives.
        OverviewBuilder builder(words.size() / WORDS_PER_SECTOR, preset->absMaxVal(0));
        // The sector number is rounded down: with chunks of 1000 bytes, the second one starts at
        // byte 1000 and is passed as sector 1, although it begins 488 bytes into that sector.
        for (std::size_t at = 0; at < bytes.size(); at += chunk)
            builder.addChunk(at / 512,
                             ByteView(bytes).subspan(at, std::min(chunk, bytes.size() - at)));
        ASSERT_TRUE(builder.complete());
        EXPECT_EQ(builder.overview(), fromCard);
    }
}

namespace {

// Follows an import as the editor does.
class BuildingWatcher : public LoopWriteWatcher {
  public:
    // Has to come before any words, since loopWordsWritten uses the builder without checking for
    // it. A further import would replace the builder and start afresh.
    void loopWriteBegins(LooperDisk&, int slot, int loopIndex, std::uint64_t words,
                         std::uint32_t peak) override {
        began = {slot, loopIndex};
        builder.emplace(words / WORDS_PER_SECTOR, peak);
    }
    // The offset is in bytes, and a sector has 512 of them.
    void loopWordsWritten(std::uint64_t offset, ByteView words) override {
        builder->addChunk(offset / 512, words);
    }
    void loopWriteEnds(bool complete) override { ended = complete; }

    std::pair<int, int> began{-1, -1};
    std::optional<OverviewBuilder> builder;
    // Stays empty until the import reports its end, so a call that never came differs from one
    // that reported false.
    std::optional<bool> ended;
};

} // namespace

TEST_F(OverviewOnCard, AnImportHandsItsWordsToTheWatcherWhichMakesTheOverviewOfTheCard) {
    TempDir dir;
    const auto samples = wordsOf(
        [](std::int64_t f) {
            return std::pair{std::sin(f * 0.01) * (f % 7) / 7.0, -0.2};
        },
        3000 * FRAMES_PER_SECTOR);
    writeTestWav(dir / "take.wav", samples, 2, 44100, SF_FORMAT_PCM_24);
    BuildingWatcher watcher;
    RecordingReporter reporter;
    // writeWaveFile has no parameter for a watcher; it reaches it through the reporter.
    reporter.watcher = &watcher;
    reporter.start("Preset 1: Loop 1", "", 0, 1, 3);
    const TransferOutcome outcome =
        writeWaveFile(*preset, 0, (dir / "take.wav").string(), reporter);
    ASSERT_EQ(outcome, TransferOutcome::Done);
    EXPECT_EQ(watcher.began, std::pair(SLOT, 0));
    ASSERT_EQ(watcher.ended, true);
    ASSERT_TRUE(watcher.builder && watcher.builder->complete());
    // One side was made from the bytes on their way to the card, the other is read back from the
    // card afterwards.
    EXPECT_EQ(watcher.builder->overview(), readOverview());
}

TEST(OverviewKey, EveryFieldThatPlacesOrDescribesTheLoopMakesAnotherKey) {
    CardImage card(CARD_BYTES, 2);
    const NamedItems header = card.openLooper()->getSlotHeader(SLOT);
    const std::string key = overviewKey("card", SLOT, 0, header, "words");
    // Equal inputs must give an equal key, or a stored overview would never be found again.
    EXPECT_EQ(overviewKey("card", SLOT, 0, header, "words"), key);
    EXPECT_NE(overviewKey("other card", SLOT, 0, header, "words"), key);
    EXPECT_NE(overviewKey("card", SLOT + 1, 0, header, "words"), key);
    EXPECT_NE(overviewKey("card", SLOT, 1, header, "words"), key);
    EXPECT_NE(overviewKey("card", SLOT, 0, header, "other words"), key);
    // Each value has to differ from the one in the fresh card's header, otherwise the key would
    // rightly stay the same.
    const std::vector<std::pair<std::string, std::function<void(NamedItems&)>>> changes = {
        {"Length", [](NamedItems& h) { h["Loop"][0]["Length"] = 256; }},
        {"BasePosition", [](NamedItems& h) { h["Loop"][0]["BasePosition"] = 2; }},
        {"AbsMaxVal", [](NamedItems& h) { h["Loop"][0]["Data"]["Base"]["AbsMaxVal"] = 77; }},
        {"Multiplier", [](NamedItems& h) { h["Multiplier"] = 3; }},
        {"MBLength", [](NamedItems& h) { h["MBLength"] = 12; }},
        {"ThisAddress", [](NamedItems& h) { h["ThisAddress"] = 4096; }},
    };
    for (const auto& [field, change] : changes) {
        // A new copy each time, so that exactly one field differs from the original header.
        NamedItems changed = header;
        change(changed);
        EXPECT_NE(overviewKey("card", SLOT, 0, changed, "words"), key) << field;
    }
    // Loop 2's fields and the preset's settings leave loop 1's overview alone.
    NamedItems other = header;
    other["Loop"][1]["Length"] = 512;
    other["MidiTicksPerLoop"] = 96;
    // If these counted, editing loop 2 or a setting would make loop 1's stored overview
    // unreachable.
    EXPECT_EQ(overviewKey("card", SLOT, 0, other, "words"), key);
}

TEST(OverviewCacheFiles, AnOverviewComesBackFromItsFileAndADamagedOneIsIgnored) {
    TempDir dir;
    LoopOverview overview{1000, 4000000, {}};
    for (int b = 0; b < 512; ++b)
        overview.bins.push_back({{-b, -2 * b}, {b * 1000, INT32_MAX - b}});
    {
        // This cache is gone before the next one is made, so the overview found below can only
        // come from the file.
        OverviewCache cache(dir.path() / "cache");
        cache.store("key A", overview);
    }
    OverviewCache cache(dir.path() / "cache");
    ASSERT_TRUE(cache.find("key A"));
    EXPECT_EQ(*cache.find("key A"), overview);
    EXPECT_FALSE(cache.find("key B"));

    const auto path = cache.fileOf("key A");
    std::ifstream in(path, std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<std::pair<std::string, std::function<std::string(std::string)>>> damage = {
        {"one byte changed",
         [](std::string s) {
             s[s.size() / 2] ^= 1;
             return s;
         }},
        {"cut short", [](std::string s) { return s.substr(0, s.size() - 100); }},
        {"empty", [](std::string) { return std::string(); }},
        {"another key's file", [&](std::string) { return encodeOverviewFile("key B", overview); }},
        {"text", [](std::string) { return std::string(5000, 'x'); }},
    };
    for (const auto& [name, change] : damage) {
        // The temporary stream closes at the end of this statement, so the damaged file is
        // complete before it is looked up.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << change(good);
        // A new cache for each case, as one that had already found key A could answer from memory
        // without opening the file.
        OverviewCache fresh(dir.path() / "cache");
        EXPECT_FALSE(fresh.find("key A")) << name;
    }
    // A cache folder that cannot be made keeps overviews in memory only.
    std::ofstream(dir / "file") << "x";
    // Its parent is a regular file, so no folder can be created there.
    OverviewCache blocked(dir / "file" / "cache");
    blocked.store("key A", overview);
    EXPECT_TRUE(blocked.find("key A"));
    blocked.forgetMemory();
    // With memory cleared and no file written, nothing is left to find.
    EXPECT_FALSE(blocked.find("key A"));
}
