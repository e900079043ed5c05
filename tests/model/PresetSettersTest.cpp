// SPDX-License-Identifier: GPL-3.0-or-later
// The preset setter family on real card images: change tests, write-through, emitted, the
// tick count, and the blank canvas mirrored into the superblock.
#include "DiskIO/format/LooperFormatConstants.h"
#include "model/Preset.h"
#include "tests/model/ModelTestSupport.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Calls Preset setters on a looper loaded from a card image and checks the header read back from
// the card, the sectors in the write log and the signals sent. The fixture edits slot 2 before
// loading, since the model takes its values from the header at load, and then clears the log so
// that counts start at zero. Reads for the checks go straight to the image and add nothing to the
// log. Slot 2 serves the ordinary cases, preset 0 the one where the superblock is written too.
constexpr std::uint64_t CARD_BYTES = 2ull << 30;
constexpr int SLOT = 2;

class PresetSettersTest : public ::testing::Test {
  protected:
    PresetSettersTest() : card(CARD_BYTES, 6) {
        nameAllSlots(card);
        NamedItems h = cardSlotHeader(card, SLOT);
        h["MidiTicksPerLoop"] = 2 * 4 * 24; // 2 measures of 4/4
        putSlotHeader(card, SLOT, h);
        looper = loadLooper(card, log);
        log->clear();
    }
    Preset& preset() { return *looper->Presets[SLOT]; }
    NamedItems header() { return cardSlotHeader(card, SLOT); }
    int headerWrites() { return log->countAt(slotFirstSector(card, SLOT)); }

    // Members are destroyed in reverse order, so the looper goes first, while the log and the card
    // it writes to still exist.
    CardImage card;
    std::shared_ptr<WriteLog> log = std::make_shared<WriteLog>();
    std::unique_ptr<LooperHW> looper;
};

TEST_F(PresetSettersTest, BeatsCommitTwiceAndSignalBeatsThenMeasures) {
    ASSERT_EQ(preset().MeasuresIn, 2);
    std::vector<std::string> events;
    // The handlers read the card while the signal is being sent, which shows that each commit
    // comes before its signal.
    QObject::connect(&preset(), &Preset::beatsInChanged, [&](int beats) {
        const NamedItems h = header();
        events.push_back("beats " + std::to_string(beats) + " on card " +
                         std::to_string(h["MidiBeatsPerMeasure"].toInt()) + "/" +
                         std::to_string(h["MidiTicksPerLoop"].toInt()));
    });
    QObject::connect(&preset(), &Preset::measuresInChanged, [&](int measures) {
        events.push_back("measures " + std::to_string(measures) + " on card " +
                         std::to_string(header()["MidiTicksPerLoop"].toInt()));
    });
    // The first commit stores 3 beats beside the old 192 ticks; the second stores the ticks of two
    // 3-beat measures, 2 * 3 * 24 = 144. The measures signal is sent although the count stays 2.
    preset().setBeatsIn(3);
    EXPECT_EQ(events,
              (std::vector<std::string>{"beats 3 on card 3/192", "measures 2 on card 144"}));
    EXPECT_EQ(headerWrites(), 2);
    EXPECT_EQ(log->countAt(SECTOR_SUPERBLOCK_OFFSET), 0);
}

TEST_F(PresetSettersTest, PrimaryBeatTakesANoteValue) {
    std::vector<int> codes;
    QObject::connect(&preset(), &Preset::primaryBeatChanged,
                     [&](int code) { codes.push_back(code); });
    // The argument is a note value, but the field, the flag and the signal carry a code: 8 becomes
    // 2. An eighth has 12 ticks, so the loop goes to 2 * 4 * 12 = 96.
    preset().setPrimaryBeat(8);
    EXPECT_EQ(preset().PrimaryBeat, 2);
    EXPECT_EQ(header()["Flags"].bits().get("MidiPrimaryBeat"), 2);
    EXPECT_EQ(header()["MidiTicksPerLoop"].toInt(), 96);
    // 0 falls back to code 1, the quarter note, and its 24 ticks per beat bring back 192.
    preset().setPrimaryBeat(0);
    EXPECT_EQ(preset().PrimaryBeat, 1);
    EXPECT_EQ(header()["MidiTicksPerLoop"].toInt(), 192);
    EXPECT_EQ(codes, (std::vector<int>{2, 1}));
}

TEST_F(PresetSettersTest, MeasuresStoreTheirTicks) {
    preset().setMeasuresIn(0);
    EXPECT_EQ(header()["MidiTicksPerLoop"].toInt(), 0);
    preset().setMeasuresIn(3);
    EXPECT_EQ(header()["MidiTicksPerLoop"].toInt(), 3 * 4 * 24);
    EXPECT_EQ(headerWrites(), 2);
}

TEST_F(PresetSettersTest, EachSetterWritesItsFieldAndSignals) {
    struct Case {
        const char* name;
        std::function<void(Preset&)> set;
        std::function<std::int64_t(const NamedItems&)> stored;
        std::int64_t expected;
    };
    auto flag = [](const char* f) {
        return [f](const NamedItems& h) { return h["Flags"].bits().get(f); };
    };
    auto field = [](const char* f) { return [f](const NamedItems& h) { return h[f].toInt(); }; };
    // What is stored can differ from the argument: multiplier 4 is stored as factor 6, interval 4
    // as 5 and fade length 9 as 8.
    const std::vector<Case> cases{
        {"stop", [](Preset& p) { p.setStopMode(2); }, flag("StopMode"), 2},
        {"arm", [](Preset& p) { p.setArmMode(1); }, flag("ArmMode"), 1},
        {"multiplier", [](Preset& p) { p.setMultiplier(4); }, field("Multiplier"), 6},
        {"sync", [](Preset& p) { p.setSyncEnable(false); }, flag("SyncEnabled"), 0},
        {"series", [](Preset& p) { p.setSeries(true); }, flag("SeriesMode"), 1},
        {"split", [](Preset& p) { p.setSplit(true); }, flag("SplitMode"), 1},
        {"click", [](Preset& p) { p.setClick(true); }, flag("ClickKill"), 1},
        {"exp", [](Preset& p) { p.setExpMap(2); }, flag("ExpMap"), 2},
        {"var exp", [](Preset& p) { p.setVarExpMap(2); }, flag("VarExpMap"), 2},
        {"rate", [](Preset& p) { p.setRateMap(2); }, flag("BaseSampleRate"), 2},
        {"interval", [](Preset& p) { p.setInterval(4); }, flag("RateInterval"), 5},
        {"fade", [](Preset& p) { p.setFadeLength(9); }, field("FadeLength"), 8},
    };
    int emitted = 0;
    // The int and bool signals need separate loops, since one braced list can hold only one type
    // of member pointer.
    for (auto signal : {&Preset::armChanged, &Preset::stopChanged, &Preset::syncChanged,
                        &Preset::multiChanged, &Preset::expMapChanged, &Preset::varExpMapChanged,
                        &Preset::rateChanged, &Preset::intervalChanged})
        QObject::connect(&preset(), signal, [&](int) { ++emitted; });
    for (auto signal : {&Preset::seriesChanged, &Preset::splitChanged, &Preset::clickChanged})
        QObject::connect(&preset(), signal, [&](bool) { ++emitted; });
    // Each case must change the value the preset holds at that point, or its setter would write
    // nothing and the count of one write would fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        c.set(preset());
        EXPECT_EQ(c.stored(header()), c.expected);
        EXPECT_EQ(headerWrites(), 1);
        EXPECT_EQ(log->countAt(SECTOR_SUPERBLOCK_OFFSET), 0) << "only preset 0 mirrors";
    }
    EXPECT_EQ(emitted, 11) << "every setter but the fade length emitted";
}

TEST_F(PresetSettersTest, UnchangedValuesWriteNothing) {
    Preset& p = preset();
    p.setStopMode(p.stopMode);
    p.setArmMode(p.armMode);
    p.setMultiplier(p.multiplier);
    p.setSyncEnable(p.syncEnabled);
    p.setSeries(p.series);
    p.setSplit(p.split);
    p.setClick(p.ClickKill);
    p.setExpMap(p.ExpMap);
    p.setVarExpMap(p.VarExpMap);
    p.setRateMap(p.RateMap);
    // Rate 3 is taken as 0, which the preset already has, so this is no change either.
    p.setRateMap(3);
    p.setInterval(p.Interval);
    p.setMeasuresIn(p.MeasuresIn);
    p.setBeatsIn(p.BeatsIn);
    // The setter wants the note value 4, not the code 1 held in PrimaryBeat.
    p.setPrimaryBeat(4);
    // The setter stores one less than its argument, so + 1 gives the present value.
    p.setFadeLength(p.FadeLength + 1);
    EXPECT_TRUE(log->sectors.empty());
    EXPECT_EQ(p.RateMap, 0);

    p.setAgingActive(p.agingActive);
    EXPECT_EQ(headerWrites(), 1);
    p.setAgingUIValue(10); // aging off, then the value: two commits
    EXPECT_EQ(headerWrites(), 3);
    // A true second argument forces the commit of an unchanged value. Primary beat takes two
    // commits and the others one, so the total grows from 3 to 8.
    p.setInterval(p.Interval, true);
    p.setMeasuresIn(p.MeasuresIn, true);
    p.setPrimaryBeat(4, true);
    p.setFadeLength(p.FadeLength + 1, true);
    EXPECT_EQ(headerWrites(), 3 + 1 + 1 + 2 + 1);
}

TEST_F(PresetSettersTest, AgingValueSwitchesAgingOnAndOff) {
    preset().setAgingUIValue(5);
    EXPECT_TRUE(preset().agingActive);
    EXPECT_EQ(header()["Flags"].bits().get("AgingActive"), 1);
    EXPECT_EQ(header()["AgingUIValue"].toInt(), 5);
    // 10 stands for no aging: it clears the flag, where 5 set it.
    preset().setAgingUIValue(10);
    EXPECT_FALSE(preset().agingActive);
    EXPECT_EQ(header()["Flags"].bits().get("AgingActive"), 0);
}

TEST_F(PresetSettersTest, MultiplierIsFixedWhileLoop2IsRecorded) {
    const auto before = preset().loop1SamplesLength;
    // Set in the model alone; while loop 2 counts as recorded, setMultiplier returns without a
    // write.
    preset().loopRec[1] = true;
    preset().setMultiplier(0);
    EXPECT_TRUE(log->sectors.empty());
    preset().loopRec[1] = false;
    // Multiplier 0 is stored as factor 1, which gives loop 1 its greatest length.
    preset().setMultiplier(0);
    EXPECT_EQ(header()["Multiplier"].toInt(), 1);
    EXPECT_GT(preset().loop1SamplesLength, before) << "capacities follow the card's multiplier";
    EXPECT_EQ(preset().loop1SamplesLength, preset().loop1MaxSamplesLength);
}

// Preset 0 writes each blank-canvas change to the superblock first, then to slot 0.
TEST_F(PresetSettersTest, BlankCanvasMirrorsIntoTheSuperblock) {
    Preset& canvas = *looper->Presets[0];
    const std::uint64_t superSector = SECTOR_SUPERBLOCK_OFFSET + PARTITION_START;
    const std::uint64_t slot0Sector = slotFirstSector(card, 0) + PARTITION_START;
    canvas.setStopMode(2);
    EXPECT_EQ(log->sectors, (std::vector<std::uint64_t>{superSector, slot0Sector}));
    // The stop mode sits in bits 5 and 6 of BootOptions, so 2 is stored there as 64.
    EXPECT_EQ((cardSuperBlock(card)["BootOptions"].toInt() >> 5) & 3, 2);
    EXPECT_EQ(cardSlotHeader(card, 0)["Flags"].bits().get("StopMode"), 2);

    canvas.setFadeLength(5);
    canvas.setMultiplier(4);
    canvas.setBeatsIn(3);
    const NamedItems sb = cardSuperBlock(card);
    const NamedItems h = cardSlotHeader(card, 0);
    EXPECT_EQ(sb["FadeLength"].toInt(), 4);
    EXPECT_EQ(h["FadeLength"].toInt(), 4);
    EXPECT_EQ(sb["Multiplier"].toInt(), 6);
    EXPECT_EQ(h["Multiplier"].toInt(), 6);
    EXPECT_EQ(sb["MidiBeatsPerMeasure"].toInt(), 3);
    EXPECT_EQ(h["MidiTicksPerLoop"].toInt(), 1 * 3 * 24);
    EXPECT_EQ(looper->MidiBeatsPerMeasure, 3);
    // Even after the multiplier change above, the blank canvas has no loop capacity.
    EXPECT_EQ(canvas.loop1SamplesLength, 0);
}

} // namespace
