// SPDX-License-Identifier: GPL-3.0-or-later
// Settings by name as a window changes them: the pedal's words read and shown, a change of
// several settings as one write of each block, refusals and failures that leave the card and
// the model as the card holds them, and another program's change taken before a change.
#include "model/SettingChange.h"

#include "model/Preset.h"
#include "model/SettingChoices.h"
#include "tests/model/ModelTestSupport.h"

#include <gtest/gtest.h>

namespace {

const SettingChoice& row(const char* option) {
    const SettingChoice* c = SettingChoices::byOption(option);
    EXPECT_NE(c, nullptr) << option;
    return *c;
}

TEST(SettingChoices, ReadAndShowThePedalsWords) {
    struct Case {
        const char* option;
        const char* text;
        std::optional<std::int64_t> value;
    };
    const Case cases[] = {
        {"interval", "MAJ 3rd", 3},
        {"interval", "maj-3rd", 3},
        {"interval", "MIN_3RD", 2},
        {"interval", "MAJ 9th", {}},
        {"multiplier", "X6", 4},
        {"multiplier", "x5", {}},
        {"remote", "erase unarmed loop", 4},
        {"remote", "Erase+rec", 3},
        {"aging", "EXP", 11},
        {"aging", "Off", 10},
        {"aging", "9", 9},
        {"aging", "10", {}},
        {"aging", "12", {}},
        {"midi-channel", "16", 16},
        {"midi-channel", "0", {}},
        {"midi-channel", "17", {}},
        {"fade-length", "4294967296", 4294967296},
        {"fade-length", "0", {}},
        {"fade-length", "99999999999999999999", {}},
        {"note", "8", 8},
        {"note", "6", {}},
        {"sync", "On", 1},
        {"sync", "1", {}},
        {"stop-mode", " trail", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(row(c.option).parse(c.text), c.value) << c.option << " " << c.text;

    // What a card may hold that no text names.
    EXPECT_EQ(row("midi-channel").show(0), "16");
    EXPECT_EQ(row("midi-channel").show(5), "5");
    EXPECT_EQ(row("aging").show(12), "12");
    EXPECT_EQ(row("aging").show(10), "off");
    EXPECT_EQ(row("stop-mode").show(3), "3");
    EXPECT_EQ(row("interval").show(3), "MAJ 3rd");

    EXPECT_EQ(row("midi-channel").stepName(), "MIDI channel");
    EXPECT_EQ(row("var-exp-map").stepName(), "Varispeed expression map");
    EXPECT_EQ(row("stop-mode").key(), "stop_mode");
    // Every row reaches a setter of its scope, and every group of a scope is listed.
    for (const SettingChoice& c : SettingChoices::all()) {
        EXPECT_EQ(c.scope == SettingScope::Preset, c.preset != nullptr) << c.option;
        EXPECT_EQ(c.scope == SettingScope::Pedal, c.pedal != nullptr) << c.option;
        const auto groups = SettingChoices::groups(c.scope);
        EXPECT_NE(std::find_if(groups.begin(), groups.end(),
                               [&](const char* g) { return std::string(g) == c.group; }),
                  groups.end())
            << c.option;
    }
}

class SettingChangeTest : public ::testing::Test {
  protected:
    SettingChangeTest() : card(1ull << 30, 4) {
        nameAllSlots(card);
        looper = loadLooper(card, log);
        log->clear();
    }
    Preset& preset(int n) { return *looper->Presets[static_cast<std::size_t>(n)]; }
    SettingValue value(const char* option, const char* text) {
        return {&row(option), *row(option).parse(text)};
    }

    CardImage card;
    std::shared_ptr<WriteLog> log = std::make_shared<WriteLog>();
    std::unique_ptr<LooperHW> looper;
};

// Aging alone would write the slot header twice (its switch, then its value), the beats twice
// (their field, then the ticks): together they are one write of each block.
TEST_F(SettingChangeTest, SeveralSettingsAreOneWriteOfEachBlock) {
    const ChangeOutcome made = changePreset(
        preset(2),
        {"Verse", {value("aging", "4"), value("beats", "3"), value("stop-mode", "fade")}});
    ASSERT_EQ(made.result, ChangeOutcome::Result::Made);
    EXPECT_EQ(log->sectors.size(), 1u);
    EXPECT_EQ(log->countAt(slotFirstSector(card, 2)), 1);
    NamedItems h = cardSlotHeader(card, 2);
    EXPECT_EQ(h["AgingUIValue"].toInt(), 4);
    EXPECT_EQ(h["Flags"].bits().get("AgingActive"), 1);
    EXPECT_EQ(h["MidiBeatsPerMeasure"].toInt(), 3);
    EXPECT_EQ(h["SlotName"].bytes().substr(0, 5), "Verse");

    log->clear();
    ASSERT_TRUE(changePreset(preset(0), {{}, {value("sample-rate", "12kHz"), value("sync", "off")}})
                    .made());
    EXPECT_EQ(log->sectors.size(), 2u) << "the superblock, then slot 0's header";
    EXPECT_EQ(log->countAt(SECTOR_SUPERBLOCK_OFFSET), 1);
    EXPECT_EQ(log->countAt(slotFirstSector(card, 0)), 1);

    log->clear();
    ASSERT_TRUE(changePedal(*looper, {value("remote", "Erase+Rec"), value("midi-channel", "16"),
                                      value("mono-mix", "on")})
                    .made());
    EXPECT_EQ(log->sectors.size(), 1u);
    EXPECT_EQ(presetStepName(preset(2), {{}, {value("stop-mode", "trail")}}),
              "Stop mode: Fade \u2192 Trail");
    EXPECT_EQ(changePreset(preset(2), {{}, {value("stop-mode", "fade")}}).result,
              ChangeOutcome::Result::Unchanged);
}

TEST_F(SettingChangeTest, ARefusalWritesNothing) {
    NamedItems h = cardSlotHeader(card, 3);
    h["Flags"].bits().set("AudioRec", 1);
    h["Loop"][1]["BasePosition"] = 1;
    h["Loop"][1]["Length"] = 512;
    putSlotHeader(card, 3, h); // recorded by the pedal after the editor read the card
    log->clear();
    const ChangeOutcome refused =
        changePreset(preset(3), {{}, {value("stop-mode", "trail"), value("multiplier", "x1")}});
    EXPECT_EQ(refused.result, ChangeOutcome::Result::Refused);
    EXPECT_NE(refused.reason.find("while loop 2 holds audio"), std::string::npos) << refused.reason;
    EXPECT_TRUE(log->sectors.empty());
    EXPECT_EQ(preset(3).stopMode, 0);
    EXPECT_EQ(changePreset(preset(0), {"Mine", {}}).result, ChangeOutcome::Result::Refused);
    EXPECT_EQ(changePreset(preset(1), {"Line\nbreak", {}}).result, ChangeOutcome::Result::Refused);
    EXPECT_TRUE(log->sectors.empty());
}

TEST_F(SettingChangeTest, AFailedWriteLeavesTheModelAtTheCard) {
    PopupRecorder popups;
    log->failWrites = true;
    const ChangeOutcome failed =
        changePreset(preset(2), {{}, {value("stop-mode", "trail"), value("split", "on")}});
    EXPECT_EQ(failed.result, ChangeOutcome::Result::Failed);
    EXPECT_EQ(preset(2).stopMode, 0);
    EXPECT_FALSE(preset(2).split);
    EXPECT_EQ(popups.popups.size(), 1u);
    EXPECT_EQ(changePedal(*looper, {value("mono-mix", "on")}).result,
              ChangeOutcome::Result::Failed);
    EXPECT_EQ(looper->Mix, 0) << "no later commit writes what failed";
    bool reloaded = false;
    QObject::connect(&preset(0), &Preset::reloaded, [&] { reloaded = true; });
    EXPECT_EQ(changePreset(preset(0), {{}, {value("stop-mode", "fade")}}).result,
              ChangeOutcome::Result::Failed);
    EXPECT_EQ(preset(0).stopMode, 0);
    EXPECT_EQ(looper->StopMode, 0);
    EXPECT_TRUE(reloaded);
    log->failWrites = false;
    ASSERT_TRUE(changePedal(*looper, {value("color-blind", "on")}).made());
    EXPECT_EQ(cardSuperBlock(card)["BootOptions"].toInt() & 0x61, 0)
        << "neither the mono mix nor the stop mode that failed";
}

// The blank canvas's slot header follows its superblock: when the superblock was not written,
// neither is the header, and the next change of the canvas does not bring the failed one along.
TEST_F(SettingChangeTest, TheCanvasHeaderIsNotWrittenWithoutItsSuperBlock) {
    PopupRecorder popups;
    const NamedItems header = cardSlotHeader(card, 0);
    log->failWritesAt = SECTOR_SUPERBLOCK_OFFSET;
    EXPECT_EQ(changePreset(preset(0), {{}, {value("stop-mode", "fade")}}).result,
              ChangeOutcome::Result::Failed);
    EXPECT_EQ(cardSlotHeader(card, 0)["Flags"].bits().get("StopMode"), 0);
    EXPECT_EQ(log->countAt(slotFirstSector(card, 0)), 0);
    log->failWritesAt.reset();
    ASSERT_TRUE(changePreset(preset(0), {{}, {value("split", "on")}}).made());
    const NamedItems now = cardSlotHeader(card, 0);
    EXPECT_EQ(now["Flags"].bits().get("StopMode"), 0);
    EXPECT_EQ(now["Flags"].bits().get("SplitMode"), 1);
    EXPECT_EQ(cardSuperBlock(card)["BootOptions"].toInt() & 0x160, 0x100) << "split, no fade";
}

// Another program changed the pedal's settings after the editor read them: the change is worked
// out from what the card holds, and the other program's change stays.
TEST_F(SettingChangeTest, AnotherProgramsChangeIsTakenFirst) {
    NamedItems sb = cardSuperBlock(card);
    const std::int64_t boot = sb["BootOptions"].toInt();
    sb["BootOptions"] = boot | 0x8 | 0x2000000; // remote Erase, colour-blind on
    putSuperBlock(card, sb);
    ASSERT_EQ(looper->RemoteMapping, 0);
    // Reverse is what the model read, but not what the card holds now: it is written.
    ASSERT_TRUE(changePedal(*looper, {value("remote", "Reverse"), value("mono-mix", "on")}).made());
    const std::int64_t now = cardSuperBlock(card)["BootOptions"].toInt();
    EXPECT_EQ(now & 0x8, 0);
    EXPECT_EQ(now & 0x1, 1);
    EXPECT_EQ(now & 0x2000000, 0x2000000);
    EXPECT_EQ(looper->ColorBlindMode, 1);
}

} // namespace
