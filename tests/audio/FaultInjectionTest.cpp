// SPDX-License-Identifier: GPL-3.0-or-later
// Loading, a settings change, an import and an export, each meeting a failing read, write or
// flush at every position of its I/O sequence: each ends with a popup or a clear error, never
// a crash, and the card holds only whole blocks with valid checksums, each either as it was
// or as the operation leaves it, and no audio under a header that does not describe it.
#include "DiskIO/format/DiskSectorLayout.h"
#include "audio/AudioExport.h"
#include "audio/AudioImport.h"
#include "audio/PresetAudio.h"
#include "model/LooperHW.h"
#include "model/ModelPopup.h"
#include "model/Preset.h"
#include "tests/DiskIO/FaultyDisk.h"
#include "tests/DiskIO/MemoryDisk.h"
#include "tests/DiskIO/ToldMessages.h"
#include "tests/audio/AudioFixtures.h"

#include <functional>
#include <gtest/gtest.h>
#include <sndfile.h>

using namespace DiskSectorLayout;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t CARD_BYTES = 128ull << 20;

std::unique_ptr<LooperDisk> open(MemoryDisk& card, Faults& faults) {
    return std::make_unique<LooperDisk>(std::make_unique<FaultyDisk>(card, faults));
}

// Two presets of 31 MB; a saved blank canvas whose rate interval is not 12 and empty titles,
// so that loading writes the superblock and slots 0 and 1.
MemoryDisk freshCard() {
    MemoryDisk card(CARD_BYTES);
    NamedItems sb = makeValidSuperBlock(114);
    sb["BootOptions"] = (1 << 11) | (1 << 22) | (5 << 18);
    card.put(PARTITION_START, convertSuperBlockToData(sb));
    card.setSafeToWrite(true);
    Faults none;
    const auto looper = open(card, none);
    for (int done : looper->format(2))
        (void)done;
    return card;
}

// The card's structured blocks: superblock, slot table and each listed slot header.
std::vector<std::uint64_t> blockSectors(MemoryDisk& card) {
    Faults none;
    std::vector<std::uint64_t> sectors{PARTITION_START, PARTITION_START + SECTOR_SLOT_INFO_OFFSET};
    const NamedItems table = open(card, none)->getSlotsInfo();
    for (const Value& slot : table["Slots"].list())
        sectors.push_back(PARTITION_START +
                          static_cast<std::uint64_t>(slot["FirstSector"].toInt()));
    return sectors;
}

bool checksumValid(const Bytes& block) {
    const std::uint32_t stored = (std::uint32_t(block[508]) << 24) |
                                 (std::uint32_t(block[509]) << 16) |
                                 (std::uint32_t(block[510]) << 8) | block[511];
    return calcChecksum(ByteView(block.data(), 508)) == stored;
}

struct Shown {
    std::vector<std::pair<std::string, std::string>> popups;
    std::string error; // an error that ended the operation (loading only)
};

using Operation = std::function<void(MemoryDisk& card, Faults& faults, Shown& shown)>;

class FaultInjection : public ::testing::Test {
  protected:
    void SetUp() override { ModelPopup::setMessages(&told_); }
    void TearDown() override { ModelPopup::setMessages(nullptr); }
    ToldMessages told_{[this](const std::string& title, const std::string& text) {
        current->popups.emplace_back(title, text);
    }};

    // Runs the operation once without a fault, then once for every position of its I/O
    // sequence with that position failing, each time on a copy of `base`.
    // A block may also hold a third state the operation leaves on a failure when
    // `alsoAllowed` says so (an import's header that records only the audio written).
    void everyPosition(const MemoryDisk& base, const Operation& operation,
                       const std::function<void(MemoryDisk&)>& extraCheck = {},
                       const std::function<bool(std::uint64_t, const Bytes&)>& alsoAllowed = {}) {
        MemoryDisk done = base;
        Faults counting;
        Shown clean;
        current = &clean;
        operation(done, counting, clean);
        ASSERT_TRUE(clean.popups.empty() && clean.error.empty())
            << "the operation fails without a fault";
        ASSERT_GT(counting.count, 0);
        MemoryDisk before = base;
        const std::vector<std::uint64_t> blocks = blockSectors(before);
        for (int n = 0; n < counting.count; ++n) {
            SCOPED_TRACE("failing operation " + std::to_string(n));
            MemoryDisk card = base;
            Faults faults;
            faults.failAt = n;
            Shown shown;
            current = &shown;
            ModelPopup::endBurst(); // each run is a session of its own
            EXPECT_NO_THROW(operation(card, faults, shown));
            EXPECT_TRUE(faults.hit);
            EXPECT_TRUE(!shown.popups.empty() || !shown.error.empty())
                << "a failure nobody was told of";
            for (std::uint64_t sector : blocks) {
                const Bytes now = card.readData(sector, 1);
                EXPECT_TRUE(checksumValid(now)) << "sector " << sector;
                EXPECT_TRUE(now == before.readData(sector, 1) || now == done.readData(sector, 1) ||
                            (alsoAllowed && alsoAllowed(sector, now)))
                    << "sector " << sector << " holds neither the old nor the new block";
            }
            if (extraCheck)
                extraCheck(card);
        }
    }

    Shown* current = nullptr;
    TempDir dir;
};

// A loaded model, built without faults; the faults are armed for what follows.
std::unique_ptr<LooperHW> load(MemoryDisk& card, Faults& faults) {
    auto looper = std::make_unique<LooperHW>("Quorvale Looper", open(card, faults));
    faults.armed = true;
    return looper;
}

} // namespace

TEST_F(FaultInjection, Loading) {
    everyPosition(freshCard(), [](MemoryDisk& card, Faults& faults, Shown& shown) {
        faults.armed = true;
        try {
            LooperHW looper("Quorvale Looper", open(card, faults));
        } catch (const DiskIOError& e) {
            shown.error = e.what();
        }
    });
}

TEST_F(FaultInjection, SettingsChange) {
    MemoryDisk base = freshCard();
    Faults none;
    LooperHW("Quorvale Looper", open(base, none)); // loading's own writes, done
    everyPosition(base, [](MemoryDisk& card, Faults& faults, Shown&) {
        auto looper = load(card, faults);
        looper->Presets[1]->setStopMode(2);
        looper->setMidiChannel(5);
    });
}

TEST_F(FaultInjection, Import) {
    MemoryDisk base = freshCard();
    Faults none;
    const Layer layer =
        LooperHW("Quorvale Looper", open(base, none)).looperData->getLayerStartAddresses(1)[0];
    const std::uint64_t audio = PARTITION_START + layer.firstSector;
    writeTestWav(dir / "take.wav", noise(2 * 3 * 4096, 8000000), 2, 44100, SF_FORMAT_PCM_24);
    const Bytes headerBefore = base.readData(blockSectors(base)[3], 1);
    const Bytes audioBefore = base.readData(audio, 3 * 64);
    const Operation import = [this](MemoryDisk& card, Faults& faults, Shown& shown) {
        auto looper = load(card, faults);
        PresetAudio preset(*looper->Presets[1]);
        RecordingReporter reporter;
        writeWaveFile(preset, 0, (dir / "take.wav").string(), reporter);
        shown.popups.insert(shown.popups.end(), reporter.popups.begin(), reporter.popups.end());
        EXPECT_FALSE(reporter.open);
    };
    MemoryDisk done = base;
    {
        Faults clean;
        Shown shown;
        current = &shown;
        import(done, clean, shown);
    }
    const std::uint64_t headerSector = blockSectors(base)[3];
    const auto loop1Length = [](const Bytes& header) {
        return parseSlotHeaderBlock(header)["Loop"][0]["Length"].toInt();
    };
    everyPosition(
        base, import,
        [&](MemoryDisk& card) {
            const Bytes header = card.readData(headerSector, 1);
            if (header == headerBefore) {
                EXPECT_EQ(card.readData(audio, 3 * 64), audioBefore)
                    << "audio written under a header that does not describe it";
            } else if (header != done.readData(headerSector, 1)) {
                // A header that records part of the load: the words it describes are the load's.
                const auto sectors = static_cast<std::uint64_t>(loop1Length(header)) / 128;
                if (sectors > 0) {
                    EXPECT_EQ(card.readData(audio, sectors), done.readData(audio, sectors))
                        << "a header that describes audio that is not on the card";
                }
            }
        },
        // A write that failed part way: the header records the whole frames written, no more.
        [&](std::uint64_t sector, const Bytes& now) {
            const Bytes loaded = done.readData(headerSector, 1);
            return sector == headerSector && loop1Length(now) < loop1Length(loaded);
        });
}

TEST_F(FaultInjection, Export) {
    MemoryDisk base = freshCard();
    {
        Faults none;
        LooperHW looper("Quorvale Looper", open(base, none));
        writeTestWav(dir / "take.wav", noise(2 * 5000, 8000000), 2, 44100, SF_FORMAT_PCM_24);
        PresetAudio preset(*looper.Presets[1]);
        RecordingReporter reporter;
        ASSERT_EQ(writeWaveFile(preset, 0, (dir / "take.wav").string(), reporter),
                  TransferOutcome::Done);
    }
    const fs::path out = dir / "out" / "loop.wav";
    fs::create_directories(out.parent_path());
    everyPosition(
        base,
        [&out](MemoryDisk& card, Faults& faults, Shown& shown) {
            fs::remove(out);
            auto looper = load(card, faults);
            PresetAudio preset(*looper->Presets[1]);
            RecordingReporter reporter;
            saveAudioFromSlot(preset, 1, out.string(), reporter);
            shown.popups.insert(shown.popups.end(), reporter.popups.begin(), reporter.popups.end());
            EXPECT_FALSE(reporter.open);
        },
        [&out](MemoryDisk&) {
            // A failed export leaves neither a part of the file nor its temporary.
            EXPECT_TRUE(fs::is_empty(out.parent_path()));
        });
}
