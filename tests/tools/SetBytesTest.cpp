// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card set, setting by setting, against the card's layout as the pedal defines it: the
// slot header's Flags bits and fields, the superblock's option words and fields, read from the
// image's raw bytes here and not through the model's field handles; every change one step
// that undo takes back to the same bytes.
#include "tests/DiskIO/CardImage.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/tools/RunTool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>

namespace {

using testing::HasSubstr;

// The layout, from the card's description.
constexpr std::uint64_t SLOT_TABLE_SECTOR = 128;
// Byte offsets into the slot header. The two loop records lie 24 bytes apart, and the name takes
// the 16 bytes from 72 up to the aging word at 88.
constexpr std::size_t FLAGS = 12, HEADER_MULTIPLIER = 16, LOOP_1 = 20, LOOP_2 = 44, SLOT_NAME = 72,
                      HEADER_AGING = 88, TICKS = 92, HEADER_BEATS = 96, HEADER_FADE = 128;
// Added to LOOP_1 or LOOP_2: loop 2's base position is the word at 44 + 8 = 52.
constexpr std::size_t LOOP_LENGTH = 0, LOOP_BASE_POSITION = 8; // in a loop record
// Byte offsets into the superblock. A setting kept in both blocks has a different place in each:
// aging is at 88 in the slot header and at 44 here.
constexpr std::size_t BOOT_OPTIONS = 36, MIDI_CHANNEL = 40, SB_AGING = 44, SB_MULTIPLIER = 48,
                      SB_BEATS = 52, BOOT_OPTIONS_2 = 64, SB_FADE = 68;
// The last word of a 512-byte block, in the slot header and the superblock alike; it is not part
// of its own sum.
constexpr std::size_t CHECKSUM = 508;

// Words are big-endian on the card: the bytes 00 00 01 80 give 384. An offset past the block's end
// throws through at().
std::uint32_t wordAt(const Bytes& block, std::size_t offset) {
    std::uint32_t w = 0;
    for (std::size_t i = 0; i < 4; ++i)
        w = (w << 8) | block.at(offset + i);
    return w;
}

// The inverse of wordAt, highest byte first. It leaves the checksum word as it was, so whoever
// writes the block to a card has to renew that afterwards.
void putWord(Bytes& block, std::size_t offset, std::uint32_t w) {
    for (std::size_t i = 0; i < 4; ++i)
        block.at(offset + i) = static_cast<std::uint8_t>(w >> (24 - 8 * i));
}

// The block checksum: two 16-bit running sums over the first 508 bytes.
std::uint32_t checksumOf(const Bytes& block) {
    // The 1 added for each byte makes zero bytes count as well: a block of zeros gives c1 = 508
    // and c2 = 508 * 509 / 2 mod 65536 = 63750. Since c2 sums the running values of c1, the order
    // of the bytes matters too.
    std::uint32_t c1 = 0, c2 = 0;
    for (std::size_t i = 0; i < CHECKSUM; ++i) {
        c1 = (c1 + block[i] + 1) & 0xFFFF;
        c2 = (c2 + c1) & 0xFFFF;
    }
    return (c1 << 16) | c2;
}

// Where a block lies: the superblock, or the header of a slot by its slot table entry.
enum class Block { SuperBlock, Header };
// Slot entries of 8 bytes start at byte 8 of the table, and the first word of each is the header's
// sector: slot 2's is at byte 24. The slot number plays no part for the superblock.
std::uint64_t sectorOf(const CardImage& card, Block block, int slot) {
    if (block == Block::SuperBlock)
        return 0;
    return wordAt(card.readSectors(SLOT_TABLE_SECTOR, 1), 8 + 8 * static_cast<std::size_t>(slot));
}

// One field's bits in a block: `width` bits from `bit` up of the word at `offset`.
struct Bits {
    Block block;
    std::size_t offset;
    // Counted from the lowest bit of the word once wordAt has read it, not from the first byte on
    // the card.
    unsigned bit;
    unsigned width;
    // The value before it is shifted into place: flag(13, 2, 1) stands for 0x2000 in the Flags
    // word.
    std::uint32_t value;
};
// The five helpers below name the block and word, so that a case reads as a list of fields. This
// one is for a field within the slot header's Flags word.
Bits flag(unsigned bit, unsigned width, std::uint32_t value) {
    return {Block::Header, FLAGS, bit, width, value};
}
// A whole word of the slot header; the full width makes the comparison cover all 32 bits.
Bits header(std::size_t offset, std::uint32_t value) {
    return {Block::Header, offset, 0, 32, value};
}
// A field in the superblock's first option word, where the twins of the blank canvas's flags lie
// among the pedal's own bits.
Bits boot(unsigned bit, unsigned width, std::uint32_t value) {
    return {Block::SuperBlock, BOOT_OPTIONS, bit, width, value};
}
// The second option word is only tested one bit at a time, so the width is fixed at 1.
Bits boot2(unsigned bit, std::uint32_t value) {
    return {Block::SuperBlock, BOOT_OPTIONS_2, bit, 1, value};
}
Bits super(std::size_t offset, std::uint32_t value) {
    return {Block::SuperBlock, offset, 0, 32, value};
}

// A 32-bit value may not be shifted by 32, so a whole word takes its mask directly. Four bits from
// bit 17 give 0xF << 17 = 0x1E0000.
std::uint32_t maskOf(const Bits& b) {
    return (b.width == 32 ? 0xFFFFFFFFu : ((1u << b.width) - 1)) << b.bit;
}

struct Case {
    const char* name;
    std::vector<std::string> options;
    // Has to name every field the command changes, side effects included: setAndUndo takes any
    // other difference in the two blocks, apart from the checksum, as a failure.
    std::vector<Bits> expected;
    // Made (and undone) around the case, so that its value is a change.
    std::vector<std::string> before = {};
};

// Gives each test a fresh card in a settled state, and setAndUndo to take one case through the
// change, the comparison of raw bytes and the undo.
class SetBytes : public ToolTest {
  protected:
    // A card whose loading writes nothing more and whose superblock holds a saved blank canvas.
    void SetUp() override {
        // The base makes the test's folder first. Loading then writes whatever it brings into
        // line, so that later differences come from the tested command alone. The mix goes on and
        // off again because setting a value the card already holds would write nothing. These two
        // steps stay in the history below those of the tests.
        ToolTest::SetUp();
        ASSERT_EQ(run({"presets", card.path()}).exitStatus, 0);
        ASSERT_EQ(run({"set", card.path(), "pedal", "--mono-mix", "on"}).exitStatus, 0);
        ASSERT_EQ(run({"set", card.path(), "pedal", "--mono-mix", "off"}).exitStatus, 0);
    }

    // Passes no environment of its own, so that all the runs share one histories folder and undo
    // can find the steps of set.
    ProcessResult run(const std::vector<std::string>& arguments) { return runCardTool(arguments); }

    // Runs one case and leaves the card as it found it, so the cases can follow each other on one
    // card in any order. A failed ASSERT returns from this method alone: the caller's loop goes
    // on, and the next case starts from whatever the card then holds.
    void setAndUndo(const std::string& target, int slot, const Case& c) {
        SCOPED_TRACE(c.name);
        const std::string start = card.contentHash();
        std::vector<std::string> args{"set", card.path(), target};
        // The preparation is a step of its own with its own undo at the end. Cutting back to three
        // arguments leaves set, the card and the target for the command under test.
        if (!c.before.empty()) {
            args.insert(args.end(), c.before.begin(), c.before.end());
            ASSERT_EQ(run(args).exitStatus, 0);
            args.resize(3);
        }
        // Taken after the preparation: this is the state that the first undo has to bring back,
        // while start is the one for the second.
        const std::string earlier = card.contentHash();
        const Bytes superBefore = card.readSectors(0, 1);
        const Bytes headerBefore = card.readSectors(sectorOf(card, Block::Header, slot), 1);
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProcessResult r = run(args);
        ASSERT_EQ(r.exitStatus, 0) << r.errors;
        // Without a change the case would prove nothing, and the undo below would take back an
        // older step instead.
        ASSERT_NE(card.contentHash(), earlier) << "the value was the card's already";

        // Both blocks are checked whatever the case names, so a preset's setting that strays into
        // the superblock, or a pedal setting that strays into the header, fails.
        for (const Block block : {Block::SuperBlock, Block::Header}) {
            const Bytes& was = block == Block::SuperBlock ? superBefore : headerBefore;
            Bytes now = card.readSectors(sectorOf(card, block, slot), 1);
            // The sum is worked out here from the bytes read, so a block written with a stale
            // checksum fails even when its fields are right.
            EXPECT_EQ(wordAt(now, CHECKSUM), checksumOf(now));
            // Every expected field holds its value; nothing else in the block changed.
            Bytes expected = was;
            for (const Bits& b : c.expected)
                if (b.block == block) {
                    const std::uint32_t mask = maskOf(b);
                    // Only the masked bits of the old word are replaced, so the neighbours in a
                    // shared word must survive. Going from Oct (12) to MAJ 3rd (4) turns 0x180000
                    // into 0x80000 and leaves the other flags alone.
                    putWord(expected, b.offset,
                            (wordAt(expected, b.offset) & ~mask) | ((b.value << b.bit) & mask));
                    // The comparison of whole words below would fail as well, but this one names
                    // the field and shows its value unshifted.
                    EXPECT_EQ((wordAt(now, b.offset) & mask) >> b.bit, b.value)
                        << "word " << b.offset << " bits " << b.bit;
                }
            putWord(expected, CHECKSUM, wordAt(now, CHECKSUM));
            // Stops before the checksum, which has to differ once a field does and was tested
            // above.
            for (std::size_t i = 0; i < CHECKSUM; i += 4)
                EXPECT_EQ(wordAt(now, i), wordAt(expected, i))
                    << (block == Block::SuperBlock ? "superblock" : "slot header") << " word " << i;
        }
        // The hash covers the card's contents and not just the two blocks, so a write elsewhere
        // that undo does not take back is noticed.
        const ProcessResult undo = run({"undo", card.path()});
        ASSERT_EQ(undo.exitStatus, 0) << undo.errors;
        EXPECT_EQ(card.contentHash(), earlier) << "undo gave other bytes back";
        if (!c.before.empty()) {
            ASSERT_EQ(run({"undo", card.path()}).exitStatus, 0);
        }
        EXPECT_EQ(card.contentHash(), start);
    }

    // Made anew for each test, with presets 0 to 3.
    CardImage card{1ull << 30, 4};
};

// Some values are not stored as typed. Fade length is kept less one, so 1000 is 999 and 4294967296
// still fits a word. Aging is kept as its number, with 10 for off and 11 for exp, and Flags bit 9
// says whether it is on. Measures become ticks: 8 * 4 * 24 = 768, or 2 * 4 * 6 = 48 for two
// measures in sixteenths. With 0 measures the ticks stay 0, so a new beat count or note alone
// changes no other field.
TEST_F(SetBytes, EveryPresetSettingInItsSlotHeader) {
    // Preset 2 as formatted: Full, Arm, sync on, x2, Oct, aging off, 4/4, 0 measures.
    const Case cases[] = {
        {"stop mode Trail", {"--stop-mode", "Trail"}, {flag(0, 2, 1)}},
        {"stop mode fade", {"--stop-mode", "fade"}, {flag(0, 2, 2)}},
        {"stop mode Full", {"--stop-mode", "full"}, {flag(0, 2, 0)}, {"--stop-mode", "Trail"}},
        {"arm mode All", {"--arm-mode", "all"}, {flag(2, 1, 1)}},
        {"arm mode Arm", {"--arm-mode", "Arm"}, {flag(2, 1, 0)}, {"--arm-mode", "All"}},
        {"split on", {"--split", "on"}, {flag(3, 1, 1)}},
        {"series on", {"--series", "ON"}, {flag(4, 1, 1)}},
        {"sync off", {"--sync", "off"}, {flag(5, 1, 0)}},
        {"sync on", {"--sync", "on"}, {flag(5, 1, 1)}, {"--sync", "off"}},
        {"click kill on", {"--click-kill", "on"}, {flag(10, 1, 1)}},
        {"var exp map Aging", {"--var-exp-map", "Aging"}, {flag(11, 2, 2)}},
        {"var exp map Volume", {"--var-exp-map", "volume"}, {flag(11, 2, 0)}},
        {"exp map Varispeed", {"--exp-map", "Varispeed"}, {flag(13, 2, 1)}},
        {"exp map Aging", {"--exp-map", "aging"}, {flag(13, 2, 2)}},
        {"sample rate 24kHz", {"--sample-rate", "24kHz"}, {flag(15, 2, 1)}},
        {"sample rate 12kHz", {"--sample-rate", "12KHZ"}, {flag(15, 2, 2)}},
        {"sample rate 48kHz",
         {"--sample-rate", "48kHz"},
         {flag(15, 2, 0)},
         {"--sample-rate", "12kHz"}},
        {"interval min 2nd", {"--interval", "min 2nd"}, {flag(17, 4, 1)}},
        {"interval MAJ 3rd", {"--interval", "MAJ-3rd"}, {flag(17, 4, 4)}},
        {"interval min 3rd", {"--interval", "min 3rd"}, {flag(17, 4, 3)}},
        {"interval MAJ 7th", {"--interval", "maj 7th"}, {flag(17, 4, 11)}},
        {"interval Oct", {"--interval", "Oct"}, {flag(17, 4, 12)}, {"--interval", "4th"}},
        {"multiplier x1", {"--multiplier", "x1"}, {header(HEADER_MULTIPLIER, 1)}},
        {"multiplier x2",
         {"--multiplier", "x2"},
         {header(HEADER_MULTIPLIER, 2)},
         {"--multiplier", "x4"}},
        {"multiplier x3", {"--multiplier", "X3"}, {header(HEADER_MULTIPLIER, 3)}},
        {"multiplier x4", {"--multiplier", "x4"}, {header(HEADER_MULTIPLIER, 4)}},
        {"multiplier x6", {"--multiplier", "x6"}, {header(HEADER_MULTIPLIER, 6)}},
        {"aging 0", {"--aging", "0"}, {header(HEADER_AGING, 0), flag(9, 1, 1)}},
        {"aging 9", {"--aging", "9"}, {header(HEADER_AGING, 9), flag(9, 1, 1)}},
        {"aging exp", {"--aging", "EXP"}, {header(HEADER_AGING, 11), flag(9, 1, 1)}},
        {"aging off",
         {"--aging", "off"},
         {header(HEADER_AGING, 10), flag(9, 1, 0)},
         {"--aging", "5"}},
        {"fade length 1000", {"--fade-length", "1000"}, {header(HEADER_FADE, 999)}},
        {"fade length at its top",
         {"--fade-length", "4294967296"},
         {header(HEADER_FADE, 4294967295u)}},
        {"fade length 1", {"--fade-length", "1"}, {header(HEADER_FADE, 0)}, {"--fade-length", "2"}},
        // 4 beats of a quarter note: 24 ticks a beat.
        {"measures 8", {"--measures", "8"}, {header(TICKS, 8 * 4 * 24)}},
        {"beats 3", {"--beats", "3"}, {header(HEADER_BEATS, 3)}},
        {"note 8", {"--note", "8"}, {flag(23, 2, 2)}},
        {"note 16, with measures",
         {"--note", "16", "--measures", "2"},
         {flag(23, 2, 3), header(TICKS, 2 * 4 * 6)}},
        {"title",
         {"--title", "Verse \xe2\x99\xaa"},
         {header(SLOT_NAME, 0x56657273), header(SLOT_NAME + 4, 0x6520e299),
          header(SLOT_NAME + 8, 0xaa000000), header(SLOT_NAME + 12, 0)}},
    };
    // The options name preset 2 and the bytes are read from slot 2, which must stay the same
    // preset for the comparison to mean anything.
    for (const Case& c : cases)
        setAndUndo("2", 2, c);
}

// The blank canvas's settings go to slot 0's header and to the superblock's twins.
TEST_F(SetBytes, TheBlankCanvasMirrorsIntoTheSuperBlock) {
    // Each setting but the measures appears twice, at unrelated bit positions: stop mode at bit 0
    // of Flags and bit 5 of the boot options. The canvas starts with one measure, unlike preset 2,
    // so a new note or beat count changes the ticks too: 1 * 4 * 6 = 24 for sixteenths, 1 * 6 * 24
    // = 144 for six beats. Ticks have no word in the superblock, so they are expected in the
    // header alone.
    const Case cases[] = {
        {"stop mode Fade", {"--stop-mode", "Fade"}, {flag(0, 2, 2), boot(5, 2, 2)}},
        {"arm mode Arm", {"--arm-mode", "Arm"}, {flag(2, 1, 0), boot(7, 1, 0)}},
        {"split on", {"--split", "on"}, {flag(3, 1, 1), boot(8, 1, 1)}},
        {"series on", {"--series", "on"}, {flag(4, 1, 1), boot(9, 1, 1)}},
        {"sync off", {"--sync", "off"}, {flag(5, 1, 0), boot(10, 1, 0)}},
        {"aging 7",
         {"--aging", "7"},
         {header(HEADER_AGING, 7), flag(9, 1, 1), super(SB_AGING, 7), boot(12, 1, 1)}},
        {"click kill on", {"--click-kill", "on"}, {flag(10, 1, 1), boot(13, 1, 1)}},
        {"var exp map Aging", {"--var-exp-map", "Aging"}, {flag(11, 2, 2), boot(14, 2, 2)}},
        {"exp map Varispeed", {"--exp-map", "Varispeed"}, {flag(13, 2, 1), boot(16, 2, 1)}},
        {"sample rate 24kHz", {"--sample-rate", "24kHz"}, {flag(15, 2, 1), boot(29, 2, 1)}},
        {"interval 5th", {"--interval", "5th"}, {flag(17, 4, 7), boot(18, 4, 7)}},
        {"note 16", {"--note", "16"}, {flag(23, 2, 3), boot(22, 2, 3), header(TICKS, 1 * 4 * 6)}},
        {"multiplier x4",
         {"--multiplier", "x4"},
         {header(HEADER_MULTIPLIER, 4), super(SB_MULTIPLIER, 4)}},
        {"fade length 7", {"--fade-length", "7"}, {header(HEADER_FADE, 6), super(SB_FADE, 6)}},
        {"beats 6",
         {"--beats", "6"},
         {header(HEADER_BEATS, 6), super(SB_BEATS, 6), header(TICKS, 1 * 6 * 24)}},
        {"measures, the slot header alone", {"--measures", "3"}, {header(TICKS, 3 * 4 * 24)}},
    };
    for (const Case& c : cases)
        setAndUndo("0", 0, c);
}

// The remote's choice is spread over bits 1 and 3 of the first option word and bit 1 of the
// second. Each remote case lists all three, so a bit left over from the earlier choice fails;
// Erase Unarmed Loop therefore starts from Erase+Rec, which has both of the first two set.
TEST_F(SetBytes, EveryPedalSettingInTheSuperBlock) {
    // Program changes, MIDI start play and MIDI stop are stored inverted: 1 means off. Channels 5
    // and 2 are stored as they are, while 16 becomes 0.
    const Case cases[] = {
        {"MIDI channel 5", {"--midi-channel", "5"}, {super(MIDI_CHANNEL, 5)}},
        {"MIDI channel 16 is kept as 0",
         {"--midi-channel", "16"},
         {super(MIDI_CHANNEL, 0)},
         {"--midi-channel", "9"}},
        {"mono mix on", {"--mono-mix", "on"}, {boot(0, 1, 1)}},
        {"remote Stutter", {"--remote", "stutter"}, {boot(1, 1, 1), boot(3, 1, 0), boot2(1, 0)}},
        {"remote Erase", {"--remote", "Erase"}, {boot(1, 1, 0), boot(3, 1, 1), boot2(1, 0)}},
        {"remote Erase+Rec",
         {"--remote", "erase+rec"},
         {boot(1, 1, 1), boot(3, 1, 1), boot2(1, 0)}},
        {"remote Erase Unarmed Loop",
         {"--remote", "Erase Unarmed Loop"},
         {boot(1, 1, 0), boot(3, 1, 0), boot2(1, 1)},
         {"--remote", "Erase+Rec"}},
        {"remote Reverse",
         {"--remote", "Reverse"},
         {boot(1, 1, 0), boot(3, 1, 0), boot2(1, 0)},
         {"--remote", "Erase-Unarmed-Loop"}},
        {"auto zero on", {"--auto-zero", "on"}, {boot(2, 1, 1)}},
        {"ignore MIDI on", {"--ignore-midi", "on"}, {boot(4, 1, 1)}},
        {"program changes off, an inverted bit", {"--program-change", "off"}, {boot(24, 1, 1)}},
        {"program changes on",
         {"--program-change", "on"},
         {boot(24, 1, 0)},
         {"--program-change", "off"}},
        {"colour-blind on", {"--color-blind", "on"}, {boot(25, 1, 1)}},
        {"MIDI start records", {"--midi-start-rec", "on"}, {boot(26, 1, 1)}},
        {"MIDI start plays not, inverted", {"--midi-start-play", "off"}, {boot(27, 1, 1)}},
        {"MIDI start plays",
         {"--midi-start-play", "on"},
         {boot(27, 1, 0)},
         {"--midi-start-play", "off"}},
        {"MIDI stop off, inverted", {"--midi-stop", "off"}, {boot(28, 1, 1)}},
        {"sync/overdub on", {"--sync-od", "on"}, {boot(31, 1, 1)}},
        {"ignore MIDI clock on", {"--ignore-midi-clock", "on"}, {boot2(0, 1)}},
        {"several in one step",
         {"--midi-channel", "2", "--sync-od", "on", "--midi-stop", "off"},
         {super(MIDI_CHANNEL, 2), boot(31, 1, 1), boot(28, 1, 1)}},
    };
    // A pedal setting belongs to no slot; slot 1 is passed so that its header is watched and has
    // to stay unchanged.
    for (const Case& c : cases)
        setAndUndo("pedal", 1, c);
}

// Several settings and the title of one preset: one step, named by all of them, undone at once.
TEST_F(SetBytes, SeveralSettingsAreOneStep) {
    const std::string before = card.contentHash();
    // Four settings in one command, which have to come back as a single entry in the history.
    const ProcessResult r = run({"set", card.path(), "3", "--title", "Intro", "--stop-mode",
                                 "trail", "--sync", "off", "--measures", "4"});
    ASSERT_EQ(r.exitStatus, 0) << r.errors;
    // Compared in full, so the order counts: title and measures come first, then the other
    // settings, whatever their order on the command line.
    EXPECT_EQ(r.output, "preset 3: Intro\npreset 3: 4 measures of 4/4\n"
                        "preset 3: Stop Mode:            Trail\n"
                        "preset 3: Sync:                 off\n");
    const ProcessResult history = run({"history", card.path()});
    EXPECT_THAT(history.output, HasSubstr("3       Preset settings: Title Preset 3 \u2192 "
                                          "Intro, Stop mode Full \u2192 Trail, Sync on \u2192 "
                                          "off, Measures 0 \u2192 4\n"));
    // A second step, with one setting only: the history then names that setting itself and not a
    // group of settings.
    const ProcessResult single = run({"set", card.path(), "3", "--stop-mode", "fade"});
    ASSERT_EQ(single.exitStatus, 0) << single.errors;
    EXPECT_THAT(run({"history", card.path()}).output,
                HasSubstr("3       Stop mode: Trail \u2192 Fade\n"));
    const ProcessResult list = run({"set", card.path(), "3", "--list"});
    EXPECT_THAT(list.output, HasSubstr("  --title               Intro\n"));
    EXPECT_THAT(list.output, HasSubstr("  --stop-mode           Fade\n"));
    // One undo for each of the two set commands; the steps made in SetUp stay.
    ASSERT_EQ(run({"undo", card.path()}).exitStatus, 0);
    ASSERT_EQ(run({"undo", card.path()}).exitStatus, 0);
    EXPECT_EQ(card.contentHash(), before);
    // A value the card holds already writes nothing and makes no step.
    const std::string steps = run({"history", card.path()}).output;
    // After the undos the stop mode is Full again, so this asks for the value already there.
    const ProcessResult same = run({"set", card.path(), "3", "--stop-mode", "full"});
    EXPECT_EQ(same.exitStatus, 0) << same.errors;
    EXPECT_EQ(card.contentHash(), before);
    EXPECT_EQ(run({"history", card.path()}).output, steps);
}

// A value that is wrong in itself gives status 2, while preset 9, which only this card lacks,
// gives 1. Aging 10 is refused although the header stores off as 10: the stored numbers are not
// words the user may type. The x5 case puts a valid stop mode first, which must not be written
// either.
TEST_F(SetBytes, WrongValuesAreRefusedWithTheAllowedValues) {
    const std::string c = card.path();
    const Refusal refusals[] = {
        {{"set", c, "2", "--stop-mode", "Tril"}, 2, "\"Tril\" is not Full, Trail or Fade"},
        {{"set", c, "2", "--stop-mode", "trail", "--multiplier", "x5"},
         2,
         "\"x5\" is not x1, x2, x3, x4 or x6"},
        {{"set", c, "2", "--interval", "maj 9th"},
         2,
         "min 2nd, MAJ 2nd, min 3rd, MAJ 3rd, 4th, dim 5th, 5th, min 6th, MAJ 6th, min 7th, MAJ "
         "7th or Oct"},
        {{"set", c, "2", "--aging", "10"}, 2, "off, exp, 0, 1, 2, 3, 4, 5, 6, 7, 8 or 9"},
        {{"set", c, "2", "--aging", "12"}, 2, "off, exp, 0"},
        {{"set", c, "2", "--sync", "yes"}, 2, "\"yes\" is not on or off"},
        {{"set", c, "2", "--fade-length", "0"}, 2, "a whole number from 1 to 4294967296"},
        {{"set", c, "2", "--fade-length", "4294967297"}, 2, "from 1 to 4294967296"},
        {{"set", c, "2", "--exp-map", "Volume2"}, 2, "Volume, Varispeed or Aging"},
        {{"set", c, "2", "--sample-rate", "44kHz"}, 2, "48kHz, 24kHz or 12kHz"},
        {{"set", c, "2", "--note", "6"}, 2, "2, 4, 8 or 16"},
        {{"set", c, "2", "--title", "seventeen bytes!!"}, 2, "at most 16 bytes"},
        {{"set", c, "0", "--title", "Mine"}, 2, "keeps its title, \"Blank Canvas\""},
        {{"set", c, "pedal", "--midi-channel", "0"}, 2, "a whole number from 1 to 16"},
        {{"set", c, "pedal", "--midi-channel", "17"}, 2, "from 1 to 16"},
        {{"set", c, "pedal", "--remote", "Stop"},
         2,
         "Reverse, Stutter, Erase, Erase+Rec or Erase Unarmed Loop"},
        {{"set", c, "pedal", "--stop-mode", "Full"}, 2, "--stop-mode is a preset's setting"},
        {{"set", c, "2", "--midi-channel", "3"}, 2, "--midi-channel is the pedal's setting"},
        {{"set", c, "two", "--sync", "on"}, 2, "PRESET is a preset number"},
        {{"set", c, "9", "--sync", "on"}, 1, "There is no preset 9"},
    };
    for (const Refusal& r : refusals) {
        // The first option and the last argument tell the cases apart in a failure message.
        SCOPED_TRACE(r.args[3] + " " + r.args.back());
        expectRefused(r);
    }
}

// The multiplier lays out the slot's layers: refused, with the reason, while a recorded loop
// would lose its audio, with nothing written (also nothing of the other settings asked for).
TEST_F(SetBytes, TheMultiplierKeepsRecordedLoops) {
    const std::uint64_t sector = sectorOf(card, Block::Header, 2);
    // Every variant below starts from this copy, so a recording made for one refusal does not
    // linger in the next.
    const Bytes formatted = card.readSectors(sector, 1);
    // The second word of the header gives the slot's size in MB.
    const std::uint32_t slotMB = wordAt(formatted, 4);
    // Loop 1's first layer at multiplier m: a third of (slot - 3 MB) / (m + 1), in whole MB.
    const auto layerSectors = [&](std::uint32_t m) { return (slotMB - 3) / (m + 1) / 3 * 2048; };
    ASSERT_EQ(wordAt(formatted, HEADER_MULTIPLIER), 2u);
    // Writes a header that claims a recording without any audio behind it: the AudioRec flag, one
    // loop's length in 4-byte words and its base layer.
    const auto recorded = [&](std::size_t loop, std::uint32_t base, std::uint32_t words) {
        Bytes h = formatted;
        putWord(h, FLAGS, wordAt(h, FLAGS) | 1u << 6); // AudioRec
        putWord(h, loop + LOOP_LENGTH, words);
        putWord(h, loop + LOOP_BASE_POSITION, base);
        // Without a new checksum the tool would report the preset as damaged, and the refusal
        // would have another reason than the one tested.
        putWord(h, CHECKSUM, checksumOf(h));
        card.writeSectors(sector, h);
    };
    const std::string c = card.path();
    // More than layer 1 holds at x6, less than at x2.
    const std::uint32_t words = static_cast<std::uint32_t>((layerSectors(6) + 1) * 128);
    ASSERT_LT(words, layerSectors(2) * 128);

    // Loop 2 blocks the change even with a short recording and a smaller multiplier.
    recorded(LOOP_2, 1, 1000);
    expectRefused({{"set", c, "2", "--multiplier", "x1"}, 1, "while loop 2 holds audio"});
    // Loop 1 is just as short here, but its recording lies in the second layer, and that alone is
    // enough for a refusal.
    recorded(LOOP_1, 2, 1000);
    expectRefused(
        {{"set", c, "2", "--multiplier", "x1"}, 1, "loop 1's recording lies in its layer 2"});
    // Now in the first layer, so only the length stands in the way.
    recorded(LOOP_1, 1, words);
    // The valid stop mode goes along to show that a refusal holds back the whole command;
    // expectRefused compares the card's hash and returns the run for a closer look at the message.
    const ProcessResult cut = expectRefused(
        {{"set", c, "2", "--stop-mode", "trail", "--multiplier", "x6"}, 1, "cannot become x6"});
    EXPECT_THAT(cut.errors, HasSubstr("loop 1 holds "));
    // Layers that still hold it (a smaller multiplier makes them larger): made.
    const ProcessResult fits = run({"set", c, "2", "--multiplier", "x1"});
    EXPECT_EQ(fits.exitStatus, 0) << fits.errors;
    EXPECT_EQ(wordAt(card.readSectors(sector, 1), HEADER_MULTIPLIER), 1u);
    // The change of layout must leave the recorded length as it was.
    EXPECT_EQ(wordAt(card.readSectors(sector, 1), LOOP_1 + LOOP_LENGTH), words);
}

// The same with audio loaded as a user loads it: the loop that a larger multiplier would cut
// comes out of the card as it went in after the refusal and after a multiplier that keeps it.
TEST_F(SetBytes, ALoadedLoopKeepsItsAudio) {
    CardImage small(256ull << 20, 8); // slots of a few MB: x6 leaves loop 1 next to nothing
    const Bytes h = small.readSectors(sectorOf(small, Block::Header, 2), 1);
    ASSERT_EQ(wordAt(h, HEADER_MULTIPLIER), 2u);
    const std::uint32_t slotMB = wordAt(h, 4);
    // The same layer size as in the test above, with 7 for x6 plus 1, at 64 stereo frames to a
    // sector.
    const std::uint64_t framesAtX6 = (slotMB - 3) / 7 / 3 * 2048 * 64;
    // The next multiple of 128 frames above what x6 holds, and never zero: a slot of 32 MB gives
    // 131072 frames at x6 and so 131200 here, while a layer of no size gives 128.
    const std::uint64_t frames = (framesAtX6 / 128 + 1) * 128;
    // Guards the choice of card size: if the take did not fit at x2, the import would fail for a
    // reason of its own.
    ASSERT_LE(frames, (slotMB - 3) / 3 / 3 * 2048 * 64) << "loop 1 holds it at x2";
    // Two samples for each frame, as the file is stereo.
    const auto samples = noise(2 * frames, 8000000, 5);
    writeTestWav(file("take.wav"), samples, 2, 44100, SF_FORMAT_PCM_24);
    // The same take goes into loop 1 of preset 2 and loop 2 of preset 3, one for each reason to
    // refuse.
    ASSERT_EQ(run({"import", small.path(), "2", "1", file("take.wav")}).exitStatus, 0);
    ASSERT_EQ(run({"import", small.path(), "3", "2", file("take.wav")}).exitStatus, 0);

    expectRefused({{"set", small.path(), "2", "--multiplier", "x6"}, 1, "cannot become x6"});
    expectRefused({{"set", small.path(), "3", "--multiplier", "x1"}, 1, "loop 2 holds audio"});
    // Exported after the refusal and before the next change, so that a loss can be laid to one or
    // the other.
    ASSERT_EQ(run({"export", small.path(), "2", "1", file("before.wav")}).exitStatus, 0);
    EXPECT_EQ(readTestWav(file("before.wav")).samples, samples);
    // x1 gives loop 1 a larger layer than x2 does, so this change goes through and the samples
    // must still match.
    const ProcessResult larger = run({"set", small.path(), "2", "--multiplier", "x1"});
    ASSERT_EQ(larger.exitStatus, 0) << larger.errors;
    ASSERT_EQ(run({"export", small.path(), "2", "1", file("after.wav")}).exitStatus, 0);
    EXPECT_EQ(readTestWav(file("after.wav")).samples, samples);
}

// presets --json and info --json: the settings by key, in the words set takes.
TEST_F(SetBytes, JsonShowsEverySettingByKey) {
    // The words are typed in lower case and expected below in the tool's own spelling, as "MAJ
    // 3rd" for "maj 3rd".
    ASSERT_EQ(run({"set", card.path(), "2", "--stop-mode", "trail", "--aging", "exp", "--interval",
                   "maj 3rd", "--fade-length", "300"})
                  .exitStatus,
              0);
    ASSERT_EQ(
        run({"set", card.path(), "pedal", "--midi-channel", "16", "--remote", "Erase"}).exitStatus,
        0);
    // Written into the header directly, because set refuses an aging of 12.
    NamedItems h = cardSlotHeader(card, 3);
    h["AgingUIValue"] = 12; // read from a card: shown as its number
    h["Flags"].bits().set("AgingActive", 1);
    putSlotHeader(card, 3, h);
    const auto presets = nlohmann::json::parse(run({"presets", card.path(), "--json"}).output);
    const auto info = nlohmann::json::parse(run({"info", card.path(), "--json"}).output);
    // The presets command has the settings at the top of its document and info has them under a
    // key; both must pass the same checks.
    for (const auto* doc : {&presets, &info["settings"]}) {
        const auto& p = (*doc)["presets"];
        // Fatal, because the lines below index up to p[3].
        ASSERT_EQ(p.size(), 4u);
        EXPECT_EQ(p[2]["stop_mode"], "Trail");
        EXPECT_EQ(p[2]["aging"], "exp");
        EXPECT_EQ(p[2]["interval"], "MAJ 3rd");
        EXPECT_EQ(p[2]["fade_length"], 300);
        EXPECT_EQ(p[2]["multiplier"], "x2");
        EXPECT_EQ(p[2]["sync"], "on");
        EXPECT_EQ(p[3]["aging"], "12");
        EXPECT_EQ(p[0]["title"], "Blank Canvas");
        EXPECT_EQ((*doc)["pedal"]["midi_channel"], 16);
        EXPECT_EQ((*doc)["pedal"]["remote"], "Erase");
        EXPECT_EQ((*doc)["pedal"]["midi_start_play"], "on");
        // The counts make a setting that is added to or lost from the output fail, even when no
        // line above names it.
        EXPECT_EQ((*doc)["pedal"].size(), 12u);
        // Each preset has 18 keys in the info document and one more, 19, in that of presets.
        EXPECT_EQ(p[1].size(), 2u + 16u + (doc == &presets ? 1u : 0u)) << p[1].dump();
    }
    // Channel 16 is stored as 0: the settings above show the user's number, these two fields the
    // stored one.
    EXPECT_EQ(info["superblock"]["MIDIChannel"], 0) << "the raw field view stays";
    EXPECT_EQ(presets["global"]["midi_channel"], 0);
}

} // namespace
