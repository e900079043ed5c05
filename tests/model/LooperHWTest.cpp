// SPDX-License-Identifier: GPL-3.0-or-later
// The looper's global settings on real card images: decoding the option words, the setters of
// groups A, B and C, the remote mapping, and failed commits.
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "model/Preset.h"
#include "tests/model/ModelTestSupport.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Setters of the looper model are run against card images, and the superblock is read back to see
// which bits reached the card. The fixture empties the slot table first, so loading writes nothing
// and the shared write log counts the setter's own commits. A setter changes the model's attribute
// and the in-memory superblock, then commits, unless told not to. Changes that were held back or
// failed to commit therefore go out with the next commit that succeeds.
constexpr std::uint64_t CARD_BYTES = 2ull << 30;
// Bit 11 of BootOptions marks the blank canvas as saved. Setters of canvas fields set it along
// with their own bits.
constexpr std::uint32_t SLOT_VALID_BIT = 0x800;

// A card whose slot table lists no slot: the looper's own settings with no blank canvas to
// reconcile, so every superblock write comes from the setter under test.
void clearSlotTable(const CardImage& card) {
    card.writeSectors(SECTOR_SLOT_INFO_OFFSET,
                      DiskSectorLayout::convertSlotsInfoToData(
                          DiskSectorLayout::makeValidSlotsInfoBlock(100, 0)));
}

std::uint32_t cardWord(const CardImage& card, const char* field = "BootOptions") {
    // The cast makes a word with bit 31 set compare as unsigned, whichever sign toInt gives it.
    return static_cast<std::uint32_t>(cardSuperBlock(card)[field].toInt());
}

class LooperHWTest : public ::testing::Test {
  protected:
    // The table is cleared through the card image itself, not through the logged disk, so this
    // write is not counted.
    LooperHWTest() : card(CARD_BYTES, 6) { clearSlotTable(card); }
    std::unique_ptr<LooperHW> load() { return loadLooper(card, log); }

    CardImage card;
    std::shared_ptr<WriteLog> log = std::make_shared<WriteLog>();
};

// Three switches are stored inverted: a clear bit means on, so an all-zero word gives 1 for them
// and 0 for the others.
TEST_F(LooperHWTest, FreshOptionWordsDecodeWithTheInvertedSwitchesOn) {
    auto looper = load();
    EXPECT_EQ(looper->MidiStopActive, 1);
    EXPECT_EQ(looper->MidiStartPlay, 1);
    EXPECT_EQ(looper->acceptProgramChange, 1);
    for (std::int64_t value :
         {looper->Mix, looper->RemoteStutter, looper->AUTOZero, looper->KErase, looper->IgnoreMIDI,
          looper->ColorBlindMode, looper->MidiStartRec, looper->SyncOD, looper->IgnoreMIDIClock,
          looper->EraseOther, looper->RemoteMapping, looper->SlotValid})
        EXPECT_EQ(value, 0);
    EXPECT_TRUE(looper->Presets.empty());
    EXPECT_TRUE(log->sectors.empty());
}

TEST_F(LooperHWTest, DecodesSwitchesAndRemoteMapping) {
    struct Case {
        std::uint32_t word, word2;
        std::int64_t syncOD, stopActive, mapping;
    };
    // 0x70000000 has bit 28 set, which turns the inverted MidiStopActive off, while 0x80000000
    // sets SyncOD and must read as 1, not -1. For the mapping, 0x2 alone gives 1, 0x8 alone gives
    // 2 and both give 3, but bit 1 of the second word overrides them and gives 4.
    for (const Case& c : {Case{0x70000000, 0, 0, 0, 0}, Case{0x80000000, 0, 1, 1, 0},
                          Case{0x0000000A, 2, 0, 1, 4}, Case{0x00000008, 0, 0, 1, 2},
                          Case{0x00000002, 0, 0, 1, 1}, Case{0x0000000A, 0, 0, 1, 3}}) {
        putBootOptions(card, c.word, c.word2);
        auto looper = load();
        SCOPED_TRACE(c.word);
        EXPECT_EQ(looper->SyncOD, c.syncOD);
        EXPECT_EQ(looper->MidiStopActive, c.stopActive);
        EXPECT_EQ(looper->RemoteMapping, c.mapping);
        // Bits 29 and 30 are set in the first case, yet without a canvas preset RateMap keeps 0.
        EXPECT_EQ(looper->RateMap, 0) << "RateMap is a blank-canvas field";
    }
}

struct OneBitSetter {
    const char* name;
    std::function<void(LooperHW&, std::int64_t)> set;
    // A pointer to member lets one loop read back whichever attribute the row's setter changes.
    std::int64_t LooperHW::*attribute;
    int word; // 0 BootOptions, 1 BootOptions2
    std::uint32_t mask;
    // True where the card holds the complement of the attribute's lowest bit.
    bool inverted;
    // True where the setter must also set SlotValid.
    bool blankCanvas;
};

const std::vector<OneBitSetter>& oneBitSetters() {
    using L = LooperHW;
    // A wrong mask or flag in a row fails the exact word comparison in the test below.
    // AcceptProgramChange, for example, is bit 24 inverted: turning it on clears 0x1000000.
    static const std::vector<OneBitSetter> setters{
        {"Mix", [](L& l, std::int64_t v) { l.setMix(v); }, &L::Mix, 0, 0x1, false, false},
        {"Remote", [](L& l, std::int64_t v) { l.setRemote(v); }, &L::RemoteStutter, 0, 0x2, false,
         false},
        {"AUTOZero", [](L& l, std::int64_t v) { l.setAUTOZero(v); }, &L::AUTOZero, 0, 0x4, false,
         false},
        {"KErase", [](L& l, std::int64_t v) { l.setKErase(v); }, &L::KErase, 0, 0x8, false, false},
        {"IgnoreMIDI", [](L& l, std::int64_t v) { l.setIgnoreMIDI(v); }, &L::IgnoreMIDI, 0, 0x10,
         false, false},
        {"ArmMode", [](L& l, std::int64_t v) { l.setArmMode(v); }, &L::ArmMode, 0, 0x80, false,
         true},
        {"SplitMode", [](L& l, std::int64_t v) { l.setSplitMode(v); }, &L::SplitMode, 0, 0x100,
         false, true},
        {"SeriesMode", [](L& l, std::int64_t v) { l.setSeriesMode(v); }, &L::SeriesMode, 0, 0x200,
         false, true},
        {"SyncEnabled", [](L& l, std::int64_t v) { l.setSyncEnabled(v); }, &L::SyncEnabled, 0,
         0x400, false, true},
        {"AgingActive", [](L& l, std::int64_t v) { l.setAgingActive(v); }, &L::AgingActive, 0,
         0x1000, false, true},
        {"ClickKill", [](L& l, std::int64_t v) { l.setClickKill(v); }, &L::ClickKill, 0, 0x2000,
         false, true},
        {"AcceptProgramChange", [](L& l, std::int64_t v) { l.setAcceptProgramChange(v); },
         &L::acceptProgramChange, 0, 0x1000000, true, false},
        {"ColorBlindMode", [](L& l, std::int64_t v) { l.setColorBlindMode(v); }, &L::ColorBlindMode,
         0, 0x2000000, false, false},
        {"MidiStartRec", [](L& l, std::int64_t v) { l.setMidiStartRec(v); }, &L::MidiStartRec, 0,
         0x4000000, false, false},
        {"MidiStartPlay", [](L& l, std::int64_t v) { l.setMidiStartPlay(v); }, &L::MidiStartPlay, 0,
         0x8000000, true, false},
        {"MidiStopActive", [](L& l, std::int64_t v) { l.setMidiStopActive(v); }, &L::MidiStopActive,
         0, 0x10000000, true, false},
        {"SyncOD", [](L& l, std::int64_t v) { l.setSyncOD(v); }, &L::SyncOD, 0, 0x80000000, false,
         false},
        {"IgnoreMIDIClock", [](L& l, std::int64_t v) { l.setIgnoreMIDIClock(v); },
         &L::IgnoreMIDIClock, 1, 0x1, false, false},
        {"EraseOther", [](L& l, std::int64_t v) { l.setEraseOther(v); }, &L::EraseOther, 1, 0x2,
         false, false},
    };
    return setters;
}

// Each one-bit setter flips its own bit on the card and nothing else; a blank-canvas setter
// also marks the blank canvas saved. Odd values show that only the lowest bit counts.
TEST_F(LooperHWTest, EachOneBitSetterChangesItsBitOnly) {
    // Bit 11 is clear in all three start words, so the canvas starts unsaved and a setter that
    // marks it saved can be told from one that does not. 0xFFFFF7FF is every bit but that one.
    for (std::uint32_t start : {0x00000000u, 0xFFFFF7FFu, 0x5A5A525Au}) {
        for (const OneBitSetter& s : oneBitSetters()) {
            SCOPED_TRACE(std::string(s.name) + " from " + std::to_string(start));
            putBootOptions(card, start, start);
            auto looper = load();
            const std::uint32_t before = cardWord(card, s.word ? "BootOptions2" : "BootOptions");
            const bool bitWasSet = (before & s.mask) != 0;
            // Picks the value that flips the bit, plus 2 to leave the lowest bit alone. Mix from 0
            // gets 3, whose low bit sets the card bit. The inverted MidiStartPlay from 0 gets 2,
            // whose low bit 0 is stored as 1.
            const std::int64_t value = (bitWasSet == s.inverted ? 1 : 0) + 2;
            s.set(*looper, value);
            // The model keeps the argument as given, 2 or 3, and only the card's word is reduced
            // to one bit.
            EXPECT_EQ((*looper).*s.attribute, value);
            EXPECT_EQ(log->countAt(SECTOR_SUPERBLOCK_OFFSET), 1);
            const std::uint32_t slotValid = s.blankCanvas ? SLOT_VALID_BIT : 0;
            if (s.word == 0) {
                EXPECT_EQ(cardWord(card), (start ^ s.mask) | slotValid);
            } else {
                // Both words started equal, so a setter writing to the wrong one would show in one
                // of these two checks.
                EXPECT_EQ(cardWord(card, "BootOptions2"), start ^ s.mask);
                EXPECT_EQ(cardWord(card), start);
            }
            EXPECT_EQ(looper->SlotValid, s.blankCanvas ? 1 : 0);
            // The log is shared by all rows, and without this the next count would be 2.
            log->clear();
        }
    }
}

TEST_F(LooperHWTest, BaseSampleRateKeepsSyncODAndLeavesTheCanvasUnsaved) {
    // Bits 29 and 30 hold the rate and bit 31 is SyncOD. Rate 2 turns binary 111 at the top into
    // 110, which is 0xC0000000, and 7 is cut to 3, which brings back 0xE0000000.
    putBootOptions(card, 0xE0000000);
    auto looper = load();
    looper->setBaseSampleRate(2);
    EXPECT_EQ(cardWord(card), 0xC0000000u);
    EXPECT_EQ(looper->RateMap, 2);
    EXPECT_EQ(looper->SlotValid, 0);
    looper->setBaseSampleRate(7); // low two bits only
    EXPECT_EQ(cardWord(card), 0xE0000000u);
}

TEST_F(LooperHWTest, WholeFieldsAndMultiBitFields) {
    auto looper = load();
    // Channel 17 reaches the card as 1, while the model keeps 17.
    looper->setMidiChannel(17);
    EXPECT_EQ(cardSuperBlock(card)["MIDIChannel"].toInt(), 1);
    EXPECT_EQ(looper->MidiChannel, 17);
    // The fade length is stored one lower than the argument, so 1 becomes 0.
    looper->setFadeLength(1);
    EXPECT_EQ(cardSuperBlock(card)["FadeLength"].toInt(), 0);
    looper->setAgingUIValue(7);
    looper->setMultiplier(6);
    looper->setMidiBeatsPerMeasure(3);
    looper->setRateInterval(12);
    looper->setPrimaryBeat(2);
    looper->setStopMode(2);
    looper->setExpMap(3);
    looper->setVarExpMap(1);
    const NamedItems sb = cardSuperBlock(card);
    EXPECT_EQ(sb["AgingUIValue"].toInt(), 7);
    EXPECT_EQ(sb["Multiplier"].toInt(), 6);
    EXPECT_EQ(sb["MidiBeatsPerMeasure"].toInt(), 3);
    // The two-bit stop mode sits at bit 5, VarExpMap at 14, ExpMap at 16, the rate interval at 18
    // and the primary beat at 22. Their order here differs from the calls, and no later setter may
    // disturb an earlier field.
    EXPECT_EQ(static_cast<std::uint32_t>(sb["BootOptions"].toInt()),
              (12u << 18) | (2u << 22) | (2u << 5) | (3u << 16) | (1u << 14) | SLOT_VALID_BIT);
    // Ten setters were called, and each commits once.
    EXPECT_EQ(log->countAt(SECTOR_SUPERBLOCK_OFFSET), 10);
}

// Bit-field arguments are never refused: a field keeps the value's low bits, an inverted bit the
// complement of the lowest, negative values included.
TEST_F(LooperHWTest, BitFieldArgumentsKeepTheirLowBits) {
    struct Case {
        const char* name;
        std::function<void(LooperHW&)> set;
        std::uint32_t word;
    };
    // 6 is binary 110 and leaves 2, 17 is 10001 and leaves 1 in a four-bit field, and -1 fills
    // both bits of the primary beat. -3 ends in 01, so the rate is 1. For the inverted switches,
    // -2 ends in 0 and sets the bit, while -1 ends in 1 and clears it. The last three are not
    // canvas fields, so SlotValid stays clear.
    for (const Case& c :
         {Case{"StopMode 6", [](LooperHW& l) { l.setStopMode(6); }, (2u << 5) | SLOT_VALID_BIT},
          Case{"RateInterval 17", [](LooperHW& l) { l.setRateInterval(17); },
               (1u << 18) | SLOT_VALID_BIT},
          Case{"PrimaryBeat -1", [](LooperHW& l) { l.setPrimaryBeat(-1); },
               (3u << 22) | SLOT_VALID_BIT},
          Case{"BaseSampleRate -3", [](LooperHW& l) { l.setBaseSampleRate(-3); }, 1u << 29},
          Case{"AcceptProgramChange -2", [](LooperHW& l) { l.setAcceptProgramChange(-2); },
               1u << 24},
          Case{"MidiStopActive -1", [](LooperHW& l) { l.setMidiStopActive(-1); }, 0u}}) {
        SCOPED_TRACE(c.name);
        // The card is reused, so the bits of the previous case have to be cleared before loading.
        putBootOptions(card, 0, 0);
        auto looper = load();
        c.set(*looper);
        EXPECT_EQ(cardWord(card), c.word);
    }
}

TEST_F(LooperHWTest, UncommittedCanvasChangeReachesTheCardWithTheNextCommit) {
    auto looper = load();
    // The second argument false holds the commit back: stop mode 2 at bit 5 gives 0x40 in memory,
    // together with SlotValid, and the card stays at 0.
    looper->setStopMode(2, false);
    EXPECT_TRUE(log->sectors.empty());
    EXPECT_EQ(cardWord(card), 0u);
    EXPECT_EQ(looper->getBootOptions(), 0x40 | SLOT_VALID_BIT);
    // This setter commits the whole in-memory superblock, so the held-back 0x840 goes out with its
    // own 0x10 as 0x850.
    looper->setIgnoreMIDI(1);
    EXPECT_EQ(log->countAt(SECTOR_SUPERBLOCK_OFFSET), 1);
    EXPECT_EQ(cardWord(card), 0x40u | 0x10u | SLOT_VALID_BIT);
}

TEST_F(LooperHWTest, RemoteMappingWritesOnceAndOnlyOnChange) {
    putBootOptions(card, 0x0, 0x2); // mapping 4
    auto looper = load();
    // Going from mapping 4 to 2 sets KErase and clears EraseOther, which lie in different option
    // words. Both must go out in one write, or the card would briefly hold a mapping nobody chose.
    looper->setRemoteMapping(2);
    EXPECT_EQ(looper->KErase, 1);
    EXPECT_EQ(looper->RemoteStutter, 0);
    EXPECT_EQ(looper->EraseOther, 0);
    EXPECT_EQ(cardWord(card) & 0xA, 0x8u);
    EXPECT_EQ(cardWord(card, "BootOptions2"), 0u);
    EXPECT_EQ(log->sectors.size(), 1u);
    // The mapping is already 2, so the log must not grow.
    looper->setRemoteMapping(2);
    EXPECT_EQ(log->sectors.size(), 1u);

    // Mapping 3 sets both 0x2 and 0x8, so moving on to 4 shows that the two are cleared again when
    // EraseOther takes over.
    looper->setRemoteMapping(3);
    looper->setRemoteMapping(4);
    EXPECT_EQ(cardWord(card) & 0xA, 0u);
    EXPECT_EQ(cardWord(card, "BootOptions2"), 2u);
    EXPECT_EQ(looper->RemoteMapping, 4);
}

TEST_F(LooperHWTest, CommitAllWritesSuperblockAndEveryHeader) {
    // The fixture's own card has no slots, so a card with four named ones is needed to see headers
    // written.
    CardImage full(CARD_BYTES, 4);
    nameAllSlots(full);
    auto looper = loadLooper(full, log);
    // Drops any writes made by loading, so that the counts below belong to commitAll alone.
    log->clear();
    looper->commitAll();
    EXPECT_EQ(log->countAt(SECTOR_SUPERBLOCK_OFFSET), 1);
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(log->countAt(slotFirstSector(full, slot)), 1);
    // Slot 0 is listed as "Blank Canvas".
    EXPECT_EQ(looper->getPresetTitles(),
              (std::vector<std::string>{"Blank Canvas", "Song 1", "Song 2", "Song 3"}));
}

// A failed commit tells the user, keeps the change in the model and leaves the card as it was.
TEST_F(LooperHWTest, FailedCommitShowsThePopupAndKeepsTheChange) {
    const std::pair<std::string, std::string> expected{
        "Problem Saving Settings", "Close the Application and then Reconnect Looper via USB"};
    {
        SCOPED_TRACE("disk error");
        auto looper = load();
        PopupRecorder popups;
        // Writes fail only from here on, after loading is done.
        log->failWrites = true;
        looper->setIgnoreMIDI(1);
        EXPECT_EQ(popups.popups, (decltype(popups.popups){expected}));
        EXPECT_EQ(looper->IgnoreMIDI, 1);
        EXPECT_EQ(cardWord(card), 0u);
        log->failWrites = false;
        // No setter runs here: a plain commit is enough to bring the earlier change to the card
        // once writes work again.
        looper->commit();
        EXPECT_EQ(cardWord(card), 0x10u) << "the in-memory superblock kept the change";
    }
    {
        SCOPED_TRACE("write refused: the superblock no longer validates");
        auto looper = load();
        // The looper was loaded first, so it holds a good superblock in memory while one flipped
        // byte spoils the one on the card.
        Bytes damaged = card.readSectors(SECTOR_SUPERBLOCK_OFFSET, 1);
        damaged[100] ^= 0xFF;
        card.writeSectors(SECTOR_SUPERBLOCK_OFFSET, damaged);
        looper->looperData->OurDisk().setSafeToWrite(false);
        PopupRecorder popups;
        looper->setMix(1);
        EXPECT_EQ(popups.popups, (decltype(popups.popups){expected}));
        EXPECT_EQ(looper->Mix, 1);
        // Raw bytes are compared because the damaged sector no longer validates. They must still
        // be the damaged ones, so the refused commit did not write over them.
        EXPECT_EQ(card.readSectors(SECTOR_SUPERBLOCK_OFFSET, 1), damaged);
    }
}

TEST_F(LooperHWTest, FieldThatCannotBeEncodedFailsEveryLaterCommit) {
    auto looper = load();
    const Bytes before = card.readSectors(SECTOR_SUPERBLOCK_OFFSET, 1);
    PopupRecorder popups;
    // The fade length is stored one lower than given, so 0 becomes -1, which the field cannot
    // hold. The value stays in the in-memory superblock, and since a commit encodes the whole
    // block, the valid setMix after it fails too.
    looper->setFadeLength(0); // stores -1
    looper->setMix(1);
    EXPECT_EQ(popups.popups.size(), 1u) << "one popup for failures in a row";
    EXPECT_EQ(looper->FadeLength, -1);
    EXPECT_EQ(card.readSectors(SECTOR_SUPERBLOCK_OFFSET, 1), before);
    // Encoding fails before anything is sent to the disk, so not even a partial write is logged.
    EXPECT_TRUE(log->sectors.empty());
}

} // namespace
