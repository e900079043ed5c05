// SPDX-License-Identifier: GPL-3.0-or-later
// Presets on real card images: loading a slot header, writing it back whole, titles, loop file
// names, erase, varispeed, file sizes and loop capacities.
#include "model/Preset.h"

#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "DiskIO/system/Platform.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/ScopedOsName.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Checks Preset against the slot header on a real card image, in both directions: a header edited
// before loading is seen through the model's fields, and a setter's effect is read back from the
// card beside the model. loadWith edits slot 2, loads a looper and then clears the shared log, so
// the tests that use it count from after loading. Failures come from that log or from a header
// changed behind the model, and the model is then expected to hold what it last shared with the
// card.
constexpr std::uint64_t CARD_BYTES = 2ull << 30;
constexpr int SLOT = 2;

class PresetTest : public ::testing::Test {
  protected:
    // With names stored in advance, loading writes no default titles that would blur the write
    // counts. Six presets give slots 0 to 5, and Titles needs the last one too.
    PresetTest() : card(CARD_BYTES, 6) { nameAllSlots(card); }

    // Edits slot 2's header on the card, then loads the looper.
    std::unique_ptr<LooperHW> loadWith(const std::function<void(NamedItems&)>& edit) {
        NamedItems header = cardSlotHeader(card, SLOT);
        edit(header);
        putSlotHeader(card, SLOT, header);
        auto looper = loadLooper(card, log);
        log->clear();
        return looper;
    }

    CardImage card;
    std::shared_ptr<WriteLog> log = std::make_shared<WriteLog>();
};

TEST_F(PresetTest, LoadsTheSlotHeader) {
    struct Case {
        const char* name;
        std::function<void(NamedItems&)> edit;
        std::function<void(const Preset&)> check;
    };
    const std::vector<Case> cases{
        {"AudioRec 0 leaves a loop with a base unrecorded",
         [](NamedItems& h) { h["Loop"][0]["BasePosition"] = 1; },
         [](const Preset& p) { EXPECT_FALSE(p.loopRec[0]); }},
        {"AudioRec 1: a loop is recorded when it has a base",
         [](NamedItems& h) {
             h["Flags"].bits().set("AudioRec", 1);
             h["Loop"][0]["BasePosition"] = 1;
         },
         [](const Preset& p) {
             EXPECT_TRUE(p.audioRec);
             // AudioRec is one flag for the slot, so the base position decides loop by loop: loop
             // 1 has a base and counts as recorded, loop 2 has none and does not.
             EXPECT_EQ(p.loopRec, (std::array<bool, 2>{true, false}));
         }},
        {"aging value without aging is 10", [](NamedItems& h) { h["AgingUIValue"] = 5; },
         [](const Preset& p) { EXPECT_EQ(p.agingUIValue, 10); }},
        {"aging value with aging",
         [](NamedItems& h) {
             h["AgingUIValue"] = 5;
             h["Flags"].bits().set("AgingActive", 1);
         },
         [](const Preset& p) { EXPECT_EQ(p.agingUIValue, 5); }},
        {"no beats keeps one measure",
         [](NamedItems& h) {
             // With 0 beats there is no measure length to divide the 960 ticks by, and the model
             // settles on 1 measure.
             h["MidiBeatsPerMeasure"] = 0;
             h["MidiTicksPerLoop"] = 960;
         },
         [](const Preset& p) { EXPECT_EQ(p.MeasuresIn, 1); }},
        {"measures are rounded down", [](NamedItems& h) { h["MidiTicksPerLoop"] = 100; },
         [](const Preset& p) { EXPECT_EQ(p.MeasuresIn, 1); }},
        {"measures under 3/8",
         [](NamedItems& h) {
             // Beat code 2 is an eighth note of 12 ticks, so a 3/8 measure takes 3 * 12 = 36 ticks
             // and the 180 ticks stored here make 5 measures.
             h["MidiTicksPerLoop"] = 5 * 3 * 12;
             h["MidiBeatsPerMeasure"] = 3;
             h["Flags"].bits().set("MidiPrimaryBeat", 2);
         },
         [](const Preset& p) {
             EXPECT_EQ(p.MeasuresIn, 5);
             EXPECT_EQ(p.BeatsIn, 3);
             EXPECT_EQ(p.PrimaryBeat, 2);
         }},
        {"a base sample rate of 3 loads as 0",
         [](NamedItems& h) { h["Flags"].bits().set("BaseSampleRate", 3); },
         [](const Preset& p) { EXPECT_EQ(p.RateMap, 0); }},
        {"factor 6 is x6", [](NamedItems& h) { h["Multiplier"] = 6; },
         [](const Preset& p) { EXPECT_EQ(p.multiplier, 4); }},
        {"factor 3 is x3", [](NamedItems& h) { h["Multiplier"] = 3; },
         [](const Preset& p) { EXPECT_EQ(p.multiplier, 2); }},
        {"each loop's peak from its own record",
         [](NamedItems& h) {
             h["Loop"][0]["Data"]["Base"]["AbsMaxVal"] = 555;
             // 4000000000 does not fit a signed 32-bit integer, so this also catches a peak that
             // is narrowed or read as negative.
             h["Loop"][1]["Data"]["Base"]["AbsMaxVal"] = 4000000000u;
         },
         [](const Preset& p) {
             EXPECT_EQ(p.absMaxVal, (std::array<std::int64_t, 2>{555, 4000000000}));
         }},
        {"varispeed values",
         [](NamedItems& h) {
             h["VarispeedSettingsValid"] = 1;
             h["VarispeedNote1"] = 19;
             h["VarispeedExp2"] = -7;
         },
         [](const Preset& p) {
             EXPECT_EQ(p.getVarispeedNote(), 19);
             EXPECT_EQ(p.VarispeedExp[1], -7);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one card, so each edit lands on top of those before it. The 3/8 case
        // sets the beats itself, for example, because an earlier case left them at 0.
        auto looper = loadWith(c.edit);
        c.check(*looper->Presets[SLOT]);
        EXPECT_FALSE(looper->Presets[SLOT]->presetInitialization);
    }
}

// The full write-back stores the model, recomputing the tick count and mending what the
// model could not represent, and keeps what it does not own.
TEST_F(PresetTest, FullWriteBackStoresTheModel) {
    auto looper = loadWith([](NamedItems& h) {
        // 100 ticks hold one whole 4/4 measure of 4 * 24 = 96 ticks. The model keeps the measure
        // count, not the ticks, so the write-back stores 96.
        h["MidiTicksPerLoop"] = 100;
        h["Flags"].bits().set("BaseSampleRate", 3);
        h["Flags"].bits().set("ReverseMap", 2);
        // The model holds factor 6 as multiplier 4 and has to turn it back into 6 when it writes.
        h["Multiplier"] = 6;
        h["Loop"][1]["Data"]["Base"]["AbsMaxVal"] = 777;
        h["Loop"][1]["Length"] = 4096;
        h["PrevLoop2FileSize"] = 99;
    });
    Preset& preset = *looper->Presets[SLOT];
    preset.updateSlotData();
    preset.commit();
    const NamedItems h = cardSlotHeader(card, SLOT);
    EXPECT_EQ(h["MidiTicksPerLoop"].toInt(), 96);
    EXPECT_EQ(h["Flags"].bits().get("BaseSampleRate"), 0);
    EXPECT_EQ(h["Flags"].bits().get("ReverseMap"), 2);
    EXPECT_EQ(h["Multiplier"].toInt(), 6);
    EXPECT_EQ(h["Loop"][1]["Data"]["Base"]["AbsMaxVal"].toInt(), 777);
    // Loop 1's peak stays 0 beside loop 2's 777, which shows that the two records are not mixed
    // up.
    EXPECT_EQ(h["Loop"][0]["Data"]["Base"]["AbsMaxVal"].toInt(), 0);
    EXPECT_EQ(h["Loop"][1]["Length"].toInt(), 4096);
    EXPECT_EQ(h["PrevLoop2FileSize"].toInt(), 99);
    // The name field is 16 bytes, filled up with zero bytes: 6 for the name and 10 of padding.
    EXPECT_EQ(h["SlotName"].bytes(), std::string("Song 2") + std::string(10, '\0'));
    // updateSlotData and commit together cost a single header write.
    EXPECT_EQ(log->countAt(slotFirstSector(card, SLOT)), 1);
}

// A factor without an entry of its own (5) and a base kept in layer 2 stay as the pedal
// stored them: rewriting them would move the slot's layers or lose the loop's audio.
TEST_F(PresetTest, WriteBackKeepsLayoutTheModelCannotShow) {
    auto looper = loadWith([](NamedItems& h) {
        // With AudioRec set and a base in both loops, the loops count as recorded, so the
        // write-back has base positions to keep.
        h["Multiplier"] = 5;
        h["Flags"].bits().set("AudioRec", 1);
        h["Loop"][0]["BasePosition"] = 2;
        h["Loop"][1]["BasePosition"] = 7;
    });
    Preset& preset = *looper->Presets[SLOT];
    // Factors 5 and 6 both load as multiplier 4, so the model's value alone cannot tell which one
    // the card holds.
    EXPECT_EQ(preset.multiplier, 4);
    preset.updateSlotData();
    preset.commit();
    NamedItems h = cardSlotHeader(card, SLOT);
    EXPECT_EQ(h["Multiplier"].toInt(), 5);
    EXPECT_EQ(h["Loop"][0]["BasePosition"].toInt(), 2);
    // Position 2 names a layer and was kept, while 7 names none and is replaced by 1, so the loop
    // still has a base.
    EXPECT_EQ(h["Loop"][1]["BasePosition"].toInt(), 1) << "a position naming no layer";

    preset.loopRec = {false, false}; // a recorded loop keeps its layers' layout
    // Multiplier 4 is already the current value, and setting the current value changes nothing.
    // Going through 1 makes the second call a real choice, which stores factor 6 in place of the
    // kept 5.
    preset.setMultiplier(1);
    preset.setMultiplier(4);
    preset.updateSlotData();
    preset.commit();
    h = cardSlotHeader(card, SLOT);
    EXPECT_EQ(h["Multiplier"].toInt(), 6) << "a multiplier chosen by the user is its factor";
    // loopRec was cleared above, so the write-back now stores no base for the loop.
    EXPECT_EQ(h["Loop"][1]["BasePosition"].toInt(), 0);
}

TEST_F(PresetTest, Titles) {
    NamedItems h = cardSlotHeader(card, 4);
    // Sixteen zero bytes are an empty name, which makes the model fall back to a default title
    // built from the preset number.
    h["SlotName"] = std::string(16, '\0');
    putSlotHeader(card, 4, h);
    h = cardSlotHeader(card, 0);
    h["SlotName"] = "Whatever";
    putSlotHeader(card, 0, h);
    h = cardSlotHeader(card, 3);
    h["SlotName"] = "Intros" + std::string(10, '\0');
    putSlotHeader(card, 3, h);
    h = cardSlotHeader(card, 5);
    // The literal is split because a hex escape takes in as many hex digits as follow: joined up,
    // the A and B would become part of the second escape. The two bytes before them are not valid
    // UTF-8.
    h["SlotName"] = std::string("\xff\xfe"
                                "AB") +
                    std::string(12, '\0');
    putSlotHeader(card, 5, h);

    auto looper = loadLooper(card, log);
    EXPECT_EQ(looper->Presets[4]->presetTitle, "Preset 4");
    // Loading an unnamed slot writes its header once, but the name field stays empty until the
    // write-back further down.
    EXPECT_EQ(log->countAt(slotFirstSector(card, 4)), 1);
    EXPECT_EQ(log->sectors.size(), 1u);
    EXPECT_EQ(looper->Presets[0]->presetTitle, "Blank Canvas");
    EXPECT_EQ(looper->Presets[3]->presetTitle, "Intros");
    // Each undecodable byte is shown as one U+FFFD, which is the three bytes EF BF BD in UTF-8;
    // the readable AB stays.
    EXPECT_EQ(looper->Presets[5]->presetTitle, "\xEF\xBF\xBD\xEF\xBF\xBD"
                                               "AB");

    // The default title becomes the stored name at the next full write-back (an import).
    for (int slot : {4, 5}) {
        looper->Presets[slot]->updateSlotData();
        looper->Presets[slot]->commit();
    }
    EXPECT_EQ(cardSlotHeader(card, 4)["SlotName"].bytes(), "Preset 4" + std::string(8, '\0'));
    // h still holds slot 5's header from the setup, so this compares with the original bytes and
    // not with the replacement characters shown in the title.
    EXPECT_EQ(cardSlotHeader(card, 5)["SlotName"].bytes(), h["SlotName"].bytes())
        << "an undecodable name is kept as stored";

    Preset& three = *looper->Presets[3];
    // The blank canvas's title counts as no name for another preset: the field is zeroed and the
    // default title is returned.
    EXPECT_EQ(three.setPresetTitle("Blank Canvas"), "Preset 3");
    EXPECT_EQ(cardSlotHeader(card, 3)["SlotName"].bytes(), std::string(16, '\0'));
    EXPECT_EQ(three.setPresetTitle("Verse"), "Verse");
    EXPECT_EQ(cardSlotHeader(card, 3)["SlotName"].bytes(), "Verse" + std::string(11, '\0'));
    // Nine two-byte characters: the cut keeps whole characters.
    three.setPresetTitle("\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9");
    // Nine characters are 18 bytes. Eight of them fill the 16-byte field exactly, so the stored
    // name has no zero byte at its end.
    EXPECT_EQ(cardSlotHeader(card, 3)["SlotName"].bytes(),
              "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9");
    EXPECT_EQ(looper->Presets[0]->setPresetTitle("Other"), "Blank Canvas");
}

TEST_F(PresetTest, LoopFileNamesHoldTheTitleAsOneName) {
    ScopedOsName osName;
    auto looper = loadLooper(card, log);
    Preset& preset = *looper->Presets[3];
    preset.presetTitle = "Preset 3";
    // The parts are the looper's name, the title, the preset number and the loop number, so the
    // first 3-1 here reads preset 3, loop 1.
    EXPECT_EQ(preset.getLoopFileName(1), "Quorvale Looper-Preset 3-3-1.wav");
    struct Case {
        const char* os;
        const char* title;
        const char* name;
    };
    // The replaced characters depend on the system: the slash on Linux, slash and colon on Darwin,
    // and a wider set with control characters on Windows. One underscore stands for one character,
    // so the seven after the C in the third case give seven underscores. Letters outside ASCII
    // stay.
    for (const Case& c :
         {Case{"Linux", "../A/B:C", "Quorvale Looper-.._A_B:C-3-2.wav"},
          Case{"Darwin", "A/B:C", "Quorvale Looper-A_B_C-3-2.wav"},
          Case{"Windows", "A\\B:C?*<|>\"\x01", "Quorvale Looper-A_B_C_______-3-2.wav"},
          Case{"Windows", "Gr\u00fc\u00dfe", "Quorvale Looper-Gr\u00fc\u00dfe-3-2.wav"}}) {
        osName.set(c.os);
        // The field is set directly, so neither the 16-byte cut of setPresetTitle nor a card write
        // comes into it.
        preset.presetTitle = c.title;
        EXPECT_EQ(preset.getLoopFileName(2), c.name) << c.os;
    }
}

TEST_F(PresetTest, EraseForgetsTheAudioAndKeepsTheLoops) {
    auto looper = loadWith([](NamedItems& h) {
        BitVector& flags = h["Flags"].bits();
        flags.set("AudioRec", 1);
        flags.set("ActiveLoop", 1);
        h["Loop"][0]["BasePosition"] = 1;
        h["Loop"][1]["BasePosition"] = 1;
        h["Loop"][0]["Length"] = 1024;
        h["Loop"][0]["Data"]["Base"]["AbsMaxVal"] = 9;
        h["PrevLoop1FileSize"] = 16;
        h["PrevLoop2FileSize"] = 32;
        // 192 ticks are two 4/4 measures of 96, so the drop to 0 after the erase is a visible
        // change.
        h["MidiTicksPerLoop"] = 192;
    });
    EXPECT_EQ(looper->Presets[SLOT]->MeasuresIn, 2);
    looper->Presets[SLOT]->eraseAudio();
    // The flags, the file sizes and the tick count all go to the card in one header write.
    EXPECT_EQ(log->sectors.size(), 1u);
    const NamedItems h = cardSlotHeader(card, SLOT);
    EXPECT_EQ(h["Flags"].bits().get("AudioRec"), 0);
    EXPECT_EQ(h["Flags"].bits().get("ActiveLoop"), 0);
    EXPECT_EQ(h["PrevLoop1FileSize"].toInt(), 0);
    EXPECT_EQ(h["PrevLoop2FileSize"].toInt(), 0);
    EXPECT_EQ(h["MidiTicksPerLoop"].toInt(), 0);
    EXPECT_EQ(h["Loop"][0]["Length"].toInt(), 1024);
    EXPECT_EQ(h["Loop"][0]["BasePosition"].toInt(), 1);
    EXPECT_EQ(h["Loop"][0]["Data"]["Base"]["AbsMaxVal"].toInt(), 9);

    auto reloaded = loadLooper(card, log);
    const Preset& preset = *reloaded->Presets[SLOT];
    // Both base positions are still 1 on the card, so it is the cleared AudioRec flag that makes
    // the loops count as unrecorded.
    EXPECT_EQ(preset.loopRec, (std::array<bool, 2>{false, false}));
    // 0 ticks load as 0 measures, unlike 0 beats, which load as 1.
    EXPECT_EQ(preset.MeasuresIn, 0);
}

TEST_F(PresetTest, VarispeedAndFileSizes) {
    auto looper = loadWith([](NamedItems& h) {
        h["VarispeedNote1"] = 24;
        h["VarispeedNote2"] = 30;
    });
    Preset& preset = *looper->Presets[SLOT];
    EXPECT_EQ(preset.getVarispeedNote(), 24) << "not valid";
    preset.setVarispeedNote(24, 0);
    // Note 1 is already 24, and a setter given the current value does not commit.
    EXPECT_TRUE(log->sectors.empty());
    preset.setVarispeedNote(24, 1);
    preset.setVarispeedExp(-3, 0);
    // Note 2 changes from 30 to 24 and the first exponent to -3, one write each.
    // VarispeedSettingsValid became 1 within these two writes and cost none of its own.
    EXPECT_EQ(log->sectors.size(), 2u);
    NamedItems h = cardSlotHeader(card, SLOT);
    EXPECT_EQ(h["VarispeedNote2"].toInt(), 24);
    EXPECT_EQ(h["VarispeedExp1"].toInt(), -3);
    EXPECT_EQ(h["VarispeedSettingsValid"].toInt(), 1);
    preset.clearVarispeedSettingsValid();
    preset.setL1FileSize(3);
    preset.setL2FileSize(5);
    h = cardSlotHeader(card, SLOT);
    EXPECT_EQ(h["VarispeedSettingsValid"].toInt(), 0);
    // The setters multiply their argument by 16 before storing it: 3 becomes 48 and 5 becomes 80.
    EXPECT_EQ(h["PrevLoop1FileSize"].toInt(), 48);
    EXPECT_EQ(h["PrevLoop2FileSize"].toInt(), 80);
}

TEST_F(PresetTest, LoopCapacitiesFollowTheStoredMultiplier) {
    auto looper = loadLooper(card, log);
    const NamedItems h = cardSlotHeader(card, SLOT);
    const std::uint64_t mb = h["MBLength"].toInt();
    // The expected values below are worked out with factor 2, so the test stops here if formatting
    // ever gives the slot another one.
    ASSERT_EQ(h["Multiplier"].toInt(), 2);
    const Preset& preset = *looper->Presets[SLOT];
    EXPECT_EQ(preset.loop1SamplesLength,
              static_cast<std::int64_t>(LooperDisk::_calcLoop1TotalLayerSizes(mb, 2) / 3 * 131072));
    // The maximum is the capacity the loop would have at factor 1, whatever factor is stored.
    EXPECT_EQ(preset.loop1MaxSamplesLength,
              static_cast<std::int64_t>(LooperDisk::_calcLoop1TotalLayerSizes(mb, 1) / 3 * 131072));
    // Guards against both fields being filled from the same factor.
    EXPECT_GT(preset.loop1MaxSamplesLength, preset.loop1SamplesLength);
    EXPECT_EQ(looper->Presets[0]->loop1SamplesLength, 0) << "the blank canvas has none";
}

// After a failed commit the model holds what the card holds again, so the next successful
// commit never writes the value the user was told had failed.
TEST_F(PresetTest, FailedHeaderCommitShowsNoLooperOncePerBurstAndGoesBackToTheCard) {
    const std::pair<std::string, std::string> expected{
        "No Looper", "Close the Application and then Reconnect Looper via USB"};
    auto looper = loadLooper(card, log);
    Preset& preset = *looper->Presets[SLOT];
    int reloads = 0;
    // reloaded tells the panel to show the model's values again, so each failed commit should
    // raise it once.
    QObject::connect(&preset, &Preset::reloaded, [&] { ++reloads; });
    const Bytes before = card.readSectors(slotFirstSector(card, SLOT), 1);
    const std::int64_t beats = preset.BeatsIn, measures = preset.MeasuresIn;
    {
        PopupRecorder popups;
        log->failWrites = true;
        // Three setters fail in a row. The expected result is one popup but three reloads, as each
        // of them has to undo its own value.
        preset.setSplit(true);
        preset.setBeatsIn(beats + 1); // the same burst: no second popup
        preset.setMeasuresIn(measures + 5);
        log->failWrites = false;
        EXPECT_EQ(popups.popups, (decltype(popups.popups){expected}));
        EXPECT_EQ(reloads, 3);
        EXPECT_FALSE(preset.split);
        EXPECT_EQ(preset.BeatsIn, beats);
        EXPECT_EQ(preset.MeasuresIn, measures);
        EXPECT_EQ(card.readSectors(slotFirstSector(card, SLOT), 1), before);

        // The next commit that succeeds sends the whole header, so a split value left over in
        // memory would reach the card here.
        preset.setSeries(true);
        const NamedItems h = cardSlotHeader(card, SLOT);
        EXPECT_EQ(h["Flags"].bits().get("SeriesMode"), 1);
        EXPECT_EQ(h["Flags"].bits().get("SplitMode"), 0) << "the failed value was written";
        EXPECT_EQ(h["MidiBeatsPerMeasure"].toInt(), beats);
    }
    {
        // The card's header moved underneath: the disk layer refuses to overwrite it.
        NamedItems h = cardSlotHeader(card, SLOT);
        // The address no longer matches the slot, and the model has not seen the change because
        // putSlotHeader goes around it.
        h["ThisAddress"] = 12345;
        putSlotHeader(card, SLOT, h);
        const Bytes moved = card.readSectors(slotFirstSector(card, SLOT), 1);
        PopupRecorder popups;
        preset.setSplit(true);
        // The popup comes again, since a write has succeeded after the earlier failures.
        EXPECT_EQ(popups.popups, (decltype(popups.popups){expected}));
        EXPECT_FALSE(preset.split);
        EXPECT_TRUE(preset.series) << "as last written";
        EXPECT_EQ(card.readSectors(slotFirstSector(card, SLOT), 1), moved);
    }
}

// Another program changed the time signature after the model read the header: measures typed
// then count in the card's signature, not in the one the model last saw, and the model and its
// panel take the other program's change.
TEST_F(PresetTest, ASettingIsWorkedOutFromWhatTheCardHoldsNow) {
    auto looper = loadLooper(card, log);
    Preset& preset = *looper->Presets[SLOT];
    // If the slot already had 6 beats, the other program's edit would change nothing and the test
    // would pass without proving anything.
    ASSERT_NE(preset.BeatsIn, 6);
    {
        auto other = loadLooper(card, std::make_shared<WriteLog>());
        other->Presets[SLOT]->setBeatsIn(6);
    }
    int reloads = 0;
    QObject::connect(&preset, &Preset::reloaded, [&] { ++reloads; });
    {
        CardEdit edit = preset.settingEdit("Measures", preset.MeasuresIn, 4, false);
        ASSERT_TRUE(preset.made(edit, [&] { preset.setMeasuresIn(4); }));
    }
    EXPECT_EQ(preset.BeatsIn, 6);
    EXPECT_EQ(reloads, 1);
    auto reread = loadLooper(card, std::make_shared<WriteLog>());
    EXPECT_EQ(reread->Presets[SLOT]->BeatsIn, 6);
    // Four measures of 6 beats are 4 * 6 * 24 = 576 ticks. Worked out with the old 4 beats they
    // would be 384, which a 6-beat slot reads back as 2 measures.
    EXPECT_EQ(reread->Presets[SLOT]->MeasuresIn, 4);
}

} // namespace
