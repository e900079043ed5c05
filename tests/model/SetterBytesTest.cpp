// SPDX-License-Identifier: GPL-3.0-or-later
// What the card holds after every setter's edge case, pinned byte for byte: the words of the
// superblock and of the slot headers that each case changed, how many writes reached each
// block, and a digest of the whole card. Each case starts from a freshly made card image, so
// the values hold however the model gets its writes to the card.
#include "DiskIO/format/LooperFormatConstants.h"
#include "model/Preset.h"
#include "tests/model/ModelTestSupport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// Pins the bytes that loading and the setters of Preset and LooperHW leave on a card. An entry of
// the table names a setup that writes the image directly, an action on the loaded looper, and the
// expected Outcome. run() reads three blocks before and after, spells out the words that differ,
// sorts the logged writes by block, counts popups and hashes the image. It makes its own card, log
// and recorder, so nothing carries over between cases. A changed layout or an extra commit shows
// as a mismatch, printed in the table's own spelling.
constexpr std::uint64_t CARD_BYTES = 2ull << 30;
// The presets are slots 0 to 3. Slots 1 and 3 have no word list of their own: writes to them count
// as otherWrites, and changes in them show in the digest.
constexpr int PRESETS = 4;
constexpr int SLOT = 2;

// The card after a case, beside the card before it.
struct Outcome {
    // The changed big-endian words of each block, "offset:before>after", in order.
    std::string superBlock, slot0, slot2;
    // Writes that reached the superblock, slot 0's and slot 2's header, and any other sector.
    int superWrites = 0, slot0Writes = 0, slot2Writes = 0, otherWrites = 0;
    // Popups shown while loading count for a case without an action; otherwise run() empties the
    // recorder after loading.
    int popups = 0;
    // The first 16 hex digits of the SHA-256 of the whole card.
    std::string card;

    // Compares all the fields, so a new one is checked as soon as it is declared. PrintTo and the
    // table's initializers list the fields by hand, in declaration order, and have to follow.
    bool operator==(const Outcome&) const = default;
};

// As the case table spells it, so that a mismatch prints the line to paste.
void PrintTo(const Outcome& o, std::ostream* out) {
    *out << "{\"" << o.superBlock << "\", \"" << o.slot0 << "\", \"" << o.slot2 << "\", "
         << o.superWrites << ", " << o.slot0Writes << ", " << o.slot2Writes << ", " << o.otherWrites
         << ", " << o.popups << ", \"" << o.card << "\"}";
}

// Both blocks must have the same length, because the offsets are taken from the first and used on
// the second. The offset is printed in decimal and the words in hex: "12:009808a0>009808a2" says
// that in the four bytes from offset 12 the lowest hex digit went from 0 to 2.
std::string changedWords(const Bytes& before, const Bytes& after) {
    std::string words;
    auto hex = [](const Bytes& b, std::size_t at) {
        // Eight hex digits and the closing zero byte.
        char text[9];
        std::snprintf(text, sizeof text, "%02x%02x%02x%02x", b[at], b[at + 1], b[at + 2],
                      b[at + 3]);
        return std::string(text);
    };
    // Goes by whole words, so a tail shorter than four bytes would be left out. The word at 508
    // changes along with the rest of its block, which is why it ends each word list in the table
    // that is not empty; a new expectation has to include it.
    for (std::size_t at = 0; at + 4 <= before.size(); at += 4)
        if (!std::equal(before.begin() + at, before.begin() + at + 4, after.begin() + at))
            words += (words.empty() ? "" : " ") + std::to_string(at) + ":" + hex(before, at) + ">" +
                     hex(after, at);
    return words;
}

// The blocks a case may change, partition-relative.
struct Blocks {
    Bytes superBlock, slot0, slot2;
};

// Looks the slots up in the card's own table at each call and reads the image directly, so these
// reads and the blocks they return do not depend on the model.
Blocks readBlocks(const CardImage& card) {
    return {card.readSectors(SECTOR_SUPERBLOCK_OFFSET, 1),
            card.readSectors(slotFirstSector(card, 0), 1),
            card.readSectors(slotFirstSector(card, SLOT), 1)};
}

// Every slot named, slot 2 holding 2 measures of 4/4; the superblock as formatting left it:
// both option words 0, no saved blank canvas.
void freshCard(const CardImage& card) {
    nameAllSlots(card);
    NamedItems header = cardSlotHeader(card, SLOT);
    // Two measures of 4 beats at 24 ticks are 192, the 000000c0 that the measure, beat and erase
    // cases show as the old value of word 92.
    header["MidiTicksPerLoop"] = 2 * 4 * 24;
    putSlotHeader(card, SLOT, header);
}

// A saved blank canvas with switches on and off across both words (remote mapping 1, inverted
// MidiStopActive off, SyncOD on) and bits of BootOptions2 that no setter names.
void savedCanvas(const CardImage& card) {
    freshCard(card);
    NamedItems sb = cardSuperBlock(card);
    // As the cases below bring out, the 3 at the end is mix and remote (bits 0 and 1), and the A
    // above it is arm mode (bit 7) with stop mode 1 (bits 5 and 6). The 70 holds beat code 1 in
    // bits 22 and 23 and interval 12 in bits 18 to 21. The leading B is SyncOD in bit 31, sample
    // rate 1 in bits 29 and 30, and bit 28, which is set because MidiStopActive is stored
    // inverted.
    sb["BootOptions"] = 0xB07048A3u;
    // The setters change bits 0 and 1 of this word, ignore MIDI clock and erase other. The four
    // high bits are there to show that a commit keeps what it does not know: the expected values
    // stay at f0, f1 or f2.
    sb["BootOptions2"] = 0xF0;
    sb["MIDIChannel"] = 3;
    sb["AgingUIValue"] = 10;
    sb["Multiplier"] = 2;
    // Three beats differ from the 4 in slot 0's header, so loading has something to carry over: it
    // stores 3 * 24 = 72 ticks, the 00000048 in the load cases.
    sb["MidiBeatsPerMeasure"] = 3;
    sb["FadeLength"] = 7;
    putSuperBlock(card, sb);
}

// Slot 2 with recorded audio, previous file sizes, valid varispeed settings (note 24 on both
// loops); the blank canvas saved.
void recordedSlot(const CardImage& card) {
    savedCanvas(card);
    NamedItems header = cardSlotHeader(card, SLOT);
    BitVector& flags = header["Flags"].bits();
    // These two flags turn the header's word 12 from 009808a0 into 009809e0; the erase cases
    // expect it to go back.
    flags.set("AudioRec", 1);
    flags.set("ActiveLoop", 1);
    header["Loop"][0]["BasePosition"] = 1;
    header["Loop"][0]["Length"] = 4000;
    // 160 and 320 are the 000000a0 and 00000140 at offsets 120 and 124, sizes that an erase has to
    // bring to 0.
    header["PrevLoop1FileSize"] = 160;
    header["PrevLoop2FileSize"] = 320;
    header["VarispeedSettingsValid"] = 1;
    header["VarispeedExp1"] = -1;
    header["VarispeedExp2"] = -1;
    // Note 24 is also what the erase sequence sets, so on this slot those setters find nothing to
    // change and write nothing.
    header["VarispeedNote1"] = 24;
    header["VarispeedNote2"] = 24;
    putSlotHeader(card, SLOT, header);
}

// Replaces both option words of the saved canvas, for cases that need another starting row of the
// remote mapping: 0xB07048A1 with 0xF2 is mapping 4, and 0xB07048AB with 0xF0 is mapping 3. word2
// is unsigned, so it cannot turn into the negative value that means "not given".
void withBootOptions(const CardImage& card, std::uint32_t word, std::uint32_t word2) {
    savedCanvas(card);
    putBootOptions(card, word, word2);
}

using Setup = std::function<void(const CardImage&)>;
using Action = std::function<void(LooperHW&)>;

struct Case {
    const char* name;
    Setup setup;
    // Null for a case that is the loading itself: then the card before loading is compared.
    Action action;
    // The expectation belongs to this setup: a change in a setup function alters the digest of
    // each case that uses it, and its old words as well.
    Outcome expected;
};

Outcome run(const Case& c) {
    CardImage card(CARD_BYTES, PRESETS);
    c.setup(card);
    auto log = std::make_shared<WriteLog>();
    // Has to exist before the looper is loaded, so that popups raised by loading are caught too.
    PopupRecorder popups;
    // Taken after the setup and before loading. A case without an action keeps this copy and the
    // log as it stands, so what it reports is the loading itself.
    Blocks before = readBlocks(card);
    auto looper = loadLooper(card, log);
    if (c.action) {
        // Loading may write: the saved canvas alone costs one superblock write and two to slot 0.
        // With an action the blocks are read again and the counts start from zero, so the result
        // shows the action and not the loading.
        before = readBlocks(card);
        log->clear();
        popups.popups.clear();
        c.action(*looper);
    }
    const Blocks after = readBlocks(card);
    Outcome o;
    o.superBlock = changedWords(before.superBlock, after.superBlock);
    o.slot0 = changedWords(before.slot0, after.slot0);
    o.slot2 = changedWords(before.slot2, after.slot2);
    o.superWrites = log->countAt(SECTOR_SUPERBLOCK_OFFSET);
    o.slot0Writes = log->countAt(slotFirstSector(card, 0));
    o.slot2Writes = log->countAt(slotFirstSector(card, SLOT));
    // What is left over after the three known blocks. For "commit all" that is slots 1 and 3,
    // hence its 2; a write to a sector outside the headers would also appear here.
    o.otherWrites =
        static_cast<int>(log->sectors.size()) - o.superWrites - o.slot0Writes - o.slot2Writes;
    o.popups = static_cast<int>(popups.popups.size());
    // Covers the sectors that the word lists do not show. Equal digests mean the same card reached
    // in different ways: setSyncEnabled(1) on the looper and setSyncEnable(true) on the canvas
    // both end at f7414bb1a06d890b.
    o.card = card.contentHash().substr(0, 16);
    return o;
}

Preset& slot(LooperHW& l, int n = SLOT) {
    return *l.Presets.at(n);
}
// A preset setter's case on slot 2 (or on the blank canvas).
Action onSlot(std::function<void(Preset&)> set, int n = SLOT) {
    // The setter and the slot number are captured by value, because the action is kept in the
    // table and runs long after this call has returned.
    return [set, n](LooperHW& l) { set(slot(l, n)); };
}
Action onCanvas(std::function<void(Preset&)> set) {
    // Slot 0's settings are mirrored in the superblock, so one setter usually shows a write in
    // both places. The header may be written without a change, as with arm mode, while measures
    // have no mirror and reach slot 0 alone: 3 * 4 * 24 = 288 ticks, 00000120. Setters that commit
    // twice on a normal slot do so here for the header, and the aging value does so for the
    // superblock too.
    return onSlot(std::move(set), 0);
}

const std::vector<Case>& cases() {
    using P = Preset&;
    using L = LooperHW&;
    // An expectation lists the changed words of superblock, slot 0 and slot 2, then the writes to
    // each of them and to other sectors, then popups and digest. A preset setter given its current
    // value mostly writes nothing, but setAgingActive commits regardless, and setAgingUIValue
    // commits twice even for the same value. Beats and primary beat also commit twice because the
    // tick count depends on them: 3 beats make 2 * 3 * 24 = 144 ticks (00000090), and eighths make
    // 2 * 4 * 12 = 96 (00000060).
    static const std::vector<Case> table{
        // Loading: nothing with no saved canvas; a default title; a saved canvas written back.
        {"load fresh", freshCard, nullptr, {"", "", "", 0, 0, 0, 0, 0, "af705c0ef45c6382"}},
        {"load an unnamed slot",
         [](const CardImage& c) {
             freshCard(c);
             NamedItems h = cardSlotHeader(c, SLOT);
             // Loading then writes the header once without changing a byte. The digest is the one
             // of "title empty", which reaches the same card by clearing the name.
             h["SlotName"] = std::string(16, '\0');
             putSlotHeader(c, SLOT, h);
         },
         nullptr,
         {"", "", "", 0, 0, 1, 0, 0, "362352c82f55468f"}},
        {"load saved canvas", savedCanvas, nullptr, {"", "92:00000000>00000048 508:05557e7b>059df2a3", "", 1, 2, 0, 0, 0, "f3f582c1c1d9bfb4"}},
        {"load saved canvas interval 5 beat 2",
         [](const CardImage& c) {
             savedCanvas(c);
             // The mask clears bits 18 to 23, which hold the interval and the beat code, and the
             // shifts put 5 and 2 there, giving 0xB09448A3. Loading copies both into slot 0's word
             // 12 and stores one measure of three eighths, 3 * 12 = 36 ticks or 00000024. A
             // preset's setInterval(4) leaves the same code 5 in that field.
             putBootOptions(c, (0xB07048A3u & ~0xFC0000u) | (5u << 18) | (2u << 22), 0xF0);
         },
         nullptr,
         {"", "12:009808a0>010a08a0 92:00000000>00000024 508:05557e7b>04eca7ed", "", 2, 3, 0, 0, 0, "3b1e7059854708b0"}},
        {"load saved canvas multiplier 6",
         [](const CardImage& c) {
             savedCanvas(c);
             NamedItems sb = cardSuperBlock(c);
             // Slot 0 ends with the same words as with factor 2, so loading does not carry this
             // factor into the header. The digest equals the one of "multiplier factor 6", where
             // the looper's setter makes the change after loading.
             sb["Multiplier"] = 6;
             putSuperBlock(c, sb);
         },
         nullptr,
         {"", "92:00000000>00000048 508:05557e7b>059df2a3", "", 1, 2, 0, 0, 0, "4ebf310093861d98"}},

        // The preset setters on slot 2: a new value, then the current one (nothing written).
        {"stop mode 2", freshCard, onSlot([](P p) { p.setStopMode(2); }), {"", "", "12:009808a0>009808a2 508:090f03c2>0911079c", 0, 0, 1, 0, 0, "08d784c3baeb582b"}},
        {"stop mode same", freshCard, onSlot([](P p) { p.setStopMode(p.stopMode); }), {"", "", "", 0, 0, 0, 0, 0, "af705c0ef45c6382"}},
        {"arm mode 1", freshCard, onSlot([](P p) { p.setArmMode(1); }), {"", "", "12:009808a0>009808a4 508:090f03c2>09130b76", 0, 0, 1, 0, 0, "61ad8e8bf4c8469e"}},
        {"arm mode same", freshCard, onSlot([](P p) { p.setArmMode(p.armMode); }), {"", "", "", 0, 0, 0, 0, 0, "af705c0ef45c6382"}},
        {"multiplier 4", freshCard, onSlot([](P p) { p.setMultiplier(4); }), {"", "", "16:00000002>00000006 508:090f03c2>09130b66", 0, 0, 1, 0, 0, "838c8abbc77065cd"}},
        {"multiplier same", freshCard, onSlot([](P p) { p.setMultiplier(p.multiplier); }), {"", "", "", 0, 0, 0, 0, 0, "af705c0ef45c6382"}},
        {"multiplier while loop 2 is recorded", freshCard, onSlot([](P p) {
             // Set in the model alone; the card knows of no recording. A recorded loop holds on to
             // its layer layout, so the setter turns the change down without a write or a popup,
             // where "multiplier 4" above stores factor 6.
             p.loopRec[1] = true;
             p.setMultiplier(1);
         }),
         {"", "", "", 0, 0, 0, 0, 0, "af705c0ef45c6382"}},
        {"sync off", freshCard, onSlot([](P p) { p.setSyncEnable(!p.syncEnabled); }), {"", "", "12:009808a0>00980880 508:090f03c2>08efc622", 0, 0, 1, 0, 0, "c61bec38c4d27557"}},
        {"sync same", freshCard, onSlot([](P p) { p.setSyncEnable(p.syncEnabled); }), {"", "", "", 0, 0, 0, 0, 0, "af705c0ef45c6382"}},
        {"series on", freshCard, onSlot([](P p) { p.setSeries(true); }), {"", "", "12:009808a0>009808b0 508:090f03c2>091f2292", 0, 0, 1, 0, 0, "5248124d4dbfe37e"}},
        {"series same", freshCard, onSlot([](P p) { p.setSeries(p.series); }), {"", "", "", 0, 0, 0, 0, 0, "af705c0ef45c6382"}},
        {"split on", freshCard, onSlot([](P p) { p.setSplit(true); }), {"", "", "12:009808a0>009808a8 508:090f03c2>0917132a", 0, 0, 1, 0, 0, "34f53b44119e99c4"}},
        {"split same", freshCard, onSlot([](P p) { p.setSplit(p.split); }), {"", "", "", 0, 0, 0, 0, 0, "af705c0ef45c6382"}},
        {"click on", freshCard, onSlot([](P p) { p.setClick(true); }), {"", "", "12:009808a0>00980ca0 508:090f03c2>09130b7a", 0, 0, 1, 0, 0, "1ca36c6bea893887"}},
        {"click same", freshCard, onSlot([](P p) { p.setClick(p.ClickKill); }), {"", "", "", 0, 0, 0, 0, 0, "af705c0ef45c6382"}},
        {"aging same writes", freshCard, onSlot([](P p) { p.setAgingActive(p.agingActive); }), {"", "", "", 0, 0, 1, 0, 0, "af705c0ef45c6382"}},
        {"aging value 5", freshCard, onSlot([](P p) { p.setAgingUIValue(5); }), {"", "", "12:009808a0>00980aa0 88:0000000a>00000005 508:090f03c2>090cff79", 0, 0, 2, 0, 0, "6651002b825a62b5"}},
        {"aging value 10 writes twice", freshCard, onSlot([](P p) { p.setAgingUIValue(10); }), {"", "", "", 0, 0, 2, 0, 0, "af705c0ef45c6382"}},
        {"exp map 2", freshCard, onSlot([](P p) { p.setExpMap(2); }), {"", "", "12:009808a0>009848a0 508:090f03c2>094f7f42", 0, 0, 1, 0, 0, "5c4a5e017effb6fc"}},
        {"exp map same", freshCard, onSlot([](P p) { p.setExpMap(p.ExpMap); }), {"", "", "", 0, 0, 0, 0, 0, "af705c0ef45c6382"}},
        {"var exp map 2", freshCard, onSlot([](P p) { p.setVarExpMap(2); }), {"", "", "12:009808a0>009810a0 508:090f03c2>09171332", 0, 0, 1, 0, 0, "96fc60706a9f2c4d"}},
        {"var exp map same", freshCard, onSlot([](P p) { p.setVarExpMap(p.VarExpMap); }), {"", "", "", 0, 0, 0, 0, 0, "af705c0ef45c6382"}},
        {"rate map 2", freshCard, onSlot([](P p) { p.setRateMap(2); }), {"", "", "12:009808a0>009908a0 508:090f03c2>091005b1", 0, 0, 1, 0, 0, "7e0dcf95baf15c54"}},
        {"rate map same", freshCard, onSlot([](P p) { p.setRateMap(p.RateMap); }), {"", "", "", 0, 0, 0, 0, 0, "af705c0ef45c6382"}},
        {"rate map 3 refused", freshCard, onSlot([](P p) { p.setRateMap(3); }), {"", "", "", 0, 0, 0, 0, 0, "af705c0ef45c6382"}},
        {"interval 4", freshCard, onSlot([](P p) { p.setInterval(4); }), {"", "", "12:009808a0>008a08a0 508:090f03c2>0901e8b0", 0, 0, 1, 0, 0, "7fd83b1adf98ea74"}},
        {"interval same", freshCard, onSlot([](P p) { p.setInterval(p.Interval); }), {"", "", "", 0, 0, 0, 0, 0, "af705c0ef45c6382"}},
        {"interval same forced", freshCard, onSlot([](P p) { p.setInterval(p.Interval, true); }),
         {"", "", "", 0, 0, 1, 0, 0, "af705c0ef45c6382"}},
        {"measures 3", freshCard, onSlot([](P p) { p.setMeasuresIn(3); }), {"", "", "92:000000c0>00000120 508:090f03c2>08700340", 0, 0, 1, 0, 0, "f270962e5424f263"}},
        {"measures 0", freshCard, onSlot([](P p) { p.setMeasuresIn(0); }), {"", "", "92:000000c0>00000000 508:090f03c2>084fce02", 0, 0, 1, 0, 0, "12843ff2647289d4"}},
        {"measures same", freshCard, onSlot([](P p) { p.setMeasuresIn(p.MeasuresIn); }), {"", "", "", 0, 0, 0, 0, 0, "af705c0ef45c6382"}},
        {"measures same forced", freshCard,
         onSlot([](P p) { p.setMeasuresIn(p.MeasuresIn, true); }), {"", "", "", 0, 0, 1, 0, 0, "af705c0ef45c6382"}},
        {"beats 3 in two commits", freshCard, onSlot([](P p) { p.setBeatsIn(3); }), {"", "", "92:000000c0>00000090 96:00000004>00000003 508:090f03c2>08deb4b9", 0, 0, 2, 0, 0, "8ce74edc60614763"}},
        {"beats same", freshCard, onSlot([](P p) { p.setBeatsIn(p.BeatsIn); }), {"", "", "", 0, 0, 0, 0, 0, "af705c0ef45c6382"}},
        {"primary beat 8", freshCard, onSlot([](P p) { p.setPrimaryBeat(8); }), {"", "", "12:009808a0>011808a0 92:000000c0>00000060 508:090f03c2>08307352", 0, 0, 2, 0, 0, "50215a30cf4a7512"}},
        {"primary beat 0 gives code 1", freshCard, onSlot([](P p) {
             // Moves away from the quarter beat first, because 0 leads to code 1, the code the
             // fresh card already has. Both calls commit twice, which makes 4 writes, and the
             // ticks come back to 192 as well, so the card ends as it began.
             p.setPrimaryBeat(16);
             p.setPrimaryBeat(0);
         }),
         {"", "", "", 0, 0, 4, 0, 0, "af705c0ef45c6382"}},
        {"primary beat same", freshCard, onSlot([](P p) { p.setPrimaryBeat(4); }), {"", "", "", 0, 0, 0, 0, 0, "af705c0ef45c6382"}},
        {"primary beat same forced", freshCard, onSlot([](P p) { p.setPrimaryBeat(4, true); }),
         {"", "", "", 0, 0, 2, 0, 0, "af705c0ef45c6382"}},
        {"fade length 9", freshCard, onSlot([](P p) { p.setFadeLength(9); }), {"", "", "128:00000000>00000008 508:090f03c2>09170f8a", 0, 0, 1, 0, 0, "9f8bfb722529afe5"}},
        {"fade length 1 stores 0", freshCard, onSlot([](P p) {
             // The setter takes one more than the card stores: 9 is stored as 8 and 1 as 0. That
             // is why the "same" cases pass FadeLength + 1. An argument of 0 would mean -1, which
             // is not written: the case for it expects one popup and an unchanged card.
             p.setFadeLength(9);
             p.setFadeLength(1);
         }),
         {"", "", "", 0, 0, 2, 0, 0, "af705c0ef45c6382"}},
        {"fade length same", freshCard, onSlot([](P p) { p.setFadeLength(p.FadeLength + 1); }),
         {"", "", "", 0, 0, 0, 0, 0, "af705c0ef45c6382"}},
        {"fade length same forced", freshCard,
         onSlot([](P p) { p.setFadeLength(p.FadeLength + 1, true); }), {"", "", "", 0, 0, 1, 0, 0, "af705c0ef45c6382"}},
        {"fade length 0 stores -1 and fails", freshCard, onSlot([](P p) { p.setFadeLength(0); }),
         {"", "", "", 0, 0, 0, 0, 1, "af705c0ef45c6382"}},

        // Titles, erase, varispeed and file sizes.
        {"title Verse", freshCard, onSlot([](P p) { p.setPresetTitle("Verse"); }), {"", "", "72:536f6e67>56657273 76:20320000>65000000 508:090f03c2>092b3336", 0, 0, 1, 0, 0, "afe95a915cc98b84"}},
        {"title empty", freshCard, onSlot([](P p) { p.setPresetTitle(""); }), {"", "", "72:536f6e67>00000000 76:20320000>00000000 508:090f03c2>0726c6e8", 0, 0, 1, 0, 0, "362352c82f55468f"}},
        {"title Blank Canvas counts as empty", freshCard,
         onSlot([](P p) { p.setPresetTitle("Blank Canvas"); }), {"", "", "72:536f6e67>00000000 76:20320000>00000000 508:090f03c2>0726c6e8", 0, 0, 1, 0, 0, "362352c82f55468f"}},
        {"title of the canvas", freshCard, onCanvas([](P p) { p.setPresetTitle("Verse"); }), {"", "", "", 0, 0, 0, 0, 0, "af705c0ef45c6382"}},
        {"erase audio", recordedSlot, onSlot([](P p) { p.eraseAudio(); }), {"", "", "12:009809e0>009808a0 92:000000c0>00000000 120:000000a0>00000000 124:00000140>00000000 508:130a02b6>1128fe6a", 0, 0, 1, 0, 0, "97aada91c0300703"}},
        {"erase as the controller does", recordedSlot, onSlot([](P p) {
             // Four calls but two writes: the erase commits once, the notes are 24 already and
             // write nothing, and clearing the valid mark commits again. Compared with "erase
             // audio", the one further setting that changes is word 116.
             p.eraseAudio();
             p.setVarispeedNote(24, 0);
             p.setVarispeedNote(24, 1);
             p.clearVarispeedSettingsValid();
         }),
         {"", "", "12:009809e0>009808a0 92:000000c0>00000000 116:00000001>00000000 120:000000a0>00000000 124:00000140>00000000 508:130a02b6>1127fce5", 0, 0, 2, 0, 0, "50326957c1b4c281"}},
        {"varispeed exp loop 1", recordedSlot, onSlot([](P p) { p.setVarispeedExp(3, 0); }), {"", "", "100:ffffffff>00000003 508:130a02b6>0f11b3cf", 0, 0, 1, 0, 0, "d170c58e09594b60"}},
        {"varispeed note loop 2", recordedSlot, onSlot([](P p) { p.setVarispeedNote(5, 1); }),
         {"", "", "112:00000018>00000005 508:130a02b6>12f7e58b", 0, 0, 1, 0, 0, "dd34ce2dd26b72f7"}},
        {"varispeed note 24 again", recordedSlot, onSlot([](P p) { p.setVarispeedNote(24, 1); }),
         {"", "", "", 0, 0, 0, 0, 0, "cf7e9d981c4c35ee"}},
        {"varispeed valid set", freshCard, onSlot([](P p) { p.setVarispeedSettingsValid(); }), {"", "", "116:00000000>00000001 508:090f03c2>09100547", 0, 0, 1, 0, 0, "2262e97d9974fd1d"}},
        {"varispeed valid cleared", recordedSlot,
         onSlot([](P p) { p.clearVarispeedSettingsValid(); }), {"", "", "116:00000001>00000000 508:130a02b6>13090131", 0, 0, 1, 0, 0, "a1c89349b606c427"}},
        {"file sizes", freshCard, onSlot([](P p) {
             // Sizes are stored times 16, so 3 and 4 appear as 00000030 and 00000040. They go to
             // the card in separate commits, one for each loop.
             p.setL1FileSize(3);
             p.setL2FileSize(4);
         }),
         {"", "", "120:00000000>00000030 124:00000000>00000040 508:090f03c2>097fab32", 0, 0, 2, 0, 0, "68cc6c79adf5304d"}},

        // The blank canvas: the superblock first, then slot 0; with no saved canvas the first
        // superblock write also carries the defaults and SlotValid.
        {"canvas stop mode", freshCard, onCanvas([](P p) { p.setStopMode(2); }), {"36:00000000>00704cc0 44:00000000>0000000a 48:00000000>00000001 52:00000000>00000004 508:0abeaa25>0c497e5c", "12:009808a0>009808a2 508:05557e7b>05578255", "", 1, 1, 0, 0, 0, "44e3911d1c89760a"}},
        {"canvas stop mode saved", savedCanvas, onCanvas([](P p) { p.setStopMode(2); }), {"36:b07048a3>b07048c3 508:0dd2353d>0df26fdd", "12:009808a0>009808a2 508:059df2a3>059ff67d", "", 1, 1, 0, 0, 0, "ec264a2a272621a2"}},
        {"canvas arm mode", freshCard, onCanvas([](P p) { p.setArmMode(0); }), {"36:00000000>00704c00 44:00000000>0000000a 48:00000000>00000001 52:00000000>00000004 508:0abeaa25>0b891e9c", "", "", 1, 1, 0, 0, 0, "95b6ad569c8dc10a"}},
        {"canvas multiplier", freshCard, onCanvas([](P p) { p.setMultiplier(4); }), {"36:00000000>00704c80 44:00000000>0000000a 48:00000000>00000006 52:00000000>00000004 508:0abeaa25>0c0e1209", "16:00000001>00000006 508:05557e7b>055a8808", "", 1, 1, 0, 0, 0, "15bc86fe6518583b"}},
        {"canvas sync on", savedCanvas, onCanvas([](P p) { p.setSyncEnable(true); }), {"36:b07048a3>b0704ca3 508:0dd2353d>0dd63c95", "", "", 1, 1, 0, 0, 0, "f7414bb1a06d890b"}},
        {"canvas series", freshCard, onCanvas([](P p) { p.setSeries(true); }), {"36:00000000>00704e80 44:00000000>0000000a 48:00000000>00000001 52:00000000>00000004 508:0abeaa25>0c0b0cc8", "12:009808a0>009808b0 508:05557e7b>05659d4b", "", 1, 1, 0, 0, 0, "eedf39aa1c517828"}},
        {"canvas split", freshCard, onCanvas([](P p) { p.setSplit(true); }), {"36:00000000>00704d80 44:00000000>0000000a 48:00000000>00000001 52:00000000>00000004 508:0abeaa25>0c0a0af2", "12:009808a0>009808a8 508:05557e7b>055d8de3", "", 1, 1, 0, 0, 0, "4b927d1bd4f121b6"}},
        {"canvas click", freshCard, onCanvas([](P p) { p.setClick(true); }), {"36:00000000>00706c80 44:00000000>0000000a 48:00000000>00000001 52:00000000>00000004 508:0abeaa25>0c2943dc", "12:009808a0>00980ca0 508:05557e7b>05598633", "", 1, 1, 0, 0, 0, "5d026ac333111b25"}},
        {"canvas aging value", savedCanvas, onCanvas([](P p) { p.setAgingUIValue(5); }), {"36:b07048a3>b07058a3 44:0000000a>00000005 508:0dd2353d>0ddd499c", "12:009808a0>00980aa0 88:0000000a>00000005 508:059df2a3>059aee5a", "", 2, 2, 0, 0, 0, "ddc785eb5ea637b5"}},
        {"canvas exp map", freshCard, onCanvas([](P p) { p.setExpMap(2); }), {"36:00000000>00724c80 44:00000000>0000000a 48:00000000>00000001 52:00000000>00000004 508:0abeaa25>0c0b0cca", "12:009808a0>009848a0 508:05557e7b>0595f9fb", "", 1, 1, 0, 0, 0, "a853d648eda975a9"}},
        {"canvas var exp map", freshCard, onCanvas([](P p) { p.setVarExpMap(2); }), {"36:00000000>00708c80 44:00000000>0000000a 48:00000000>00000001 52:00000000>00000004 508:0abeaa25>0c497e9c", "12:009808a0>009810a0 508:05557e7b>055d8deb", "", 1, 1, 0, 0, 0, "f01cd29e2a9c1dbc"}},
        {"canvas rate map leaves the canvas unsaved", savedCanvas,
         onCanvas([](P p) { p.setRateMap(2); }), {"36:b07048a3>d07048a3 508:0dd2353d>0df2703d", "12:009808a0>009908a0 508:059df2a3>059ef492", "", 1, 1, 0, 0, 0, "c7217b746e8f2bb5"}},
        {"canvas interval", freshCard, onCanvas([](P p) { p.setInterval(4); }), {"36:00000000>00544c80 44:00000000>0000000a 48:00000000>00000001 52:00000000>00000004 508:0abeaa25>0bedd598", "12:009808a0>008a08a0 508:05557e7b>05476369", "", 1, 1, 0, 0, 0, "c75d5e62d60e64bd"}},
        {"canvas measures no mirror", freshCard, onCanvas([](P p) { p.setMeasuresIn(3); }), {"", "92:00000000>00000120 508:05557e7b>0576b3b9", "", 0, 1, 0, 0, 0, "5b79271005d8bd84"}},
        {"canvas beats", savedCanvas, onCanvas([](P p) { p.setBeatsIn(5); }), {"52:00000003>00000005 508:0dd2353d>0dd438c7", "92:00000048>00000078 96:00000004>00000005 508:059df2a3>05ce41ac", "", 1, 2, 0, 0, 0, "6e5a0d7d4191cded"}},
        {"canvas primary beat", freshCard, onCanvas([](P p) { p.setPrimaryBeat(8); }), {"36:00000000>00b04c80 44:00000000>0000000a 48:00000000>00000001 52:00000000>00000004 508:0abeaa25>0c497edc", "12:009808a0>011808a0 92:00000000>00000030 508:05557e7b>0506d65b", "", 1, 2, 0, 0, 0, "03f1bc25febca11c"}},
        {"canvas fade length", savedCanvas, onCanvas([](P p) { p.setFadeLength(5); }), {"68:00000007>00000004 508:0dd2353d>0dcf301e", "128:00000000>00000004 508:059df2a3>05a1f887", "", 1, 1, 0, 0, 0, "21b6295e39cda188"}},

        // The looper's group A, on a saved canvas and (the pending defaults) on a fresh card.
        {"midi channel 17 stores 1", savedCanvas, [](L l) { l.setMidiChannel(17); }, {"40:00000003>00000001 508:0dd2353d>0dd0319b", "", "", 1, 0, 0, 0, 0, "91080c70c56e10cb"}},
        {"midi channel -1 stores 15", savedCanvas, [](L l) { l.setMidiChannel(-1); }, {"40:00000003>0000000f 508:0dd2353d>0dde4b09", "", "", 1, 0, 0, 0, 0, "dafbeccb294a2248"}},
        {"sync od off", savedCanvas, [](L l) { l.setSyncOD(0); }, {"36:b07048a3>307048a3 508:0dd2353d>0d52493d", "", "", 1, 0, 0, 0, 0, "e5db096d6e191912"}},
        {"base sample rate 2", savedCanvas, [](L l) { l.setBaseSampleRate(2); }, {"36:b07048a3>d07048a3 508:0dd2353d>0df2703d", "", "", 1, 0, 0, 0, 0, "923e212091db0922"}},
        {"base sample rate 7 low bits", savedCanvas, [](L l) { l.setBaseSampleRate(7); }, {"36:b07048a3>f07048a3 508:0dd2353d>0e12ab3d", "", "", 1, 0, 0, 0, 0, "5e4ba6d0babbf481"}},
        {"midi stop active on inverted", savedCanvas, [](L l) { l.setMidiStopActive(1); }, {"36:b07048a3>a07048a3 508:0dd2353d>0dc217bd", "", "", 1, 0, 0, 0, 0, "56a80390fd0deeaa"}},
        {"midi start play off inverted", savedCanvas, [](L l) { l.setMidiStartPlay(0); }, {"36:b07048a3>b87048a3 508:0dd2353d>0dda43fd", "", "", 1, 0, 0, 0, 0, "f96b646468344f8a"}},
        {"accept program change off inverted", savedCanvas,
         [](L l) { l.setAcceptProgramChange(0); }, {"36:b07048a3>b17048a3 508:0dd2353d>0dd33715", "", "", 1, 0, 0, 0, 0, "95ddfbd52a2dda3d"}},
        {"accept program change -2 inverted", savedCanvas,
         [](L l) { l.setAcceptProgramChange(-2); }, {"36:b07048a3>b17048a3 508:0dd2353d>0dd33715", "", "", 1, 0, 0, 0, 0, "95ddfbd52a2dda3d"}},
        {"midi start rec", savedCanvas, [](L l) { l.setMidiStartRec(1); }, {"36:b07048a3>b47048a3 508:0dd2353d>0dd63c9d", "", "", 1, 0, 0, 0, 0, "66c96061293c57e9"}},
        {"color blind", savedCanvas, [](L l) { l.setColorBlindMode(1); }, {"36:b07048a3>b27048a3 508:0dd2353d>0dd438ed", "", "", 1, 0, 0, 0, 0, "90d784c7c6a7b819"}},
        {"ignore midi", savedCanvas, [](L l) { l.setIgnoreMIDI(1); }, {"36:b07048a3>b07048b3 508:0dd2353d>0de2528d", "", "", 1, 0, 0, 0, 0, "d29a6e9c3c77945c"}},
        {"ignore midi writes the pending canvas", freshCard, [](L l) { l.setIgnoreMIDI(1); }, {"36:00000000>00704c90 44:00000000>0000000a 48:00000000>00000001 52:00000000>00000004 508:0abeaa25>0c19266c", "", "", 1, 0, 0, 0, 0, "5b2d5f4504cc2fac"}},

        // Group B: SlotValid, with and without commit.
        {"aging value", savedCanvas, [](L l) { l.setAgingUIValue(7); }, {"44:0000000a>00000007 508:0dd2353d>0dcf2fd6", "", "", 1, 0, 0, 0, 0, "7948cb62adb51b39"}},
        {"beats per measure", savedCanvas, [](L l) { l.setMidiBeatsPerMeasure(5); }, {"52:00000003>00000005 508:0dd2353d>0dd438c7", "", "", 1, 0, 0, 0, 0, "4e214915fbf46e7c"}},
        {"multiplier factor 6", savedCanvas, [](L l) { l.setMultiplier(6); }, {"48:00000002>00000006 508:0dd2353d>0dd63c61", "", "", 1, 0, 0, 0, 0, "4ebf310093861d98"}},
        {"primary beat code 3", savedCanvas, [](L l) { l.setPrimaryBeat(3); }, {"36:b07048a3>b0f048a3 508:0dd2353d>0e5220bd", "", "", 1, 0, 0, 0, 0, "6246c7339658d8ff"}},
        {"rate interval 17 low bits", savedCanvas, [](L l) { l.setRateInterval(17); }, {"36:b07048a3>b04448a3 508:0dd2353d>0da6e449", "", "", 1, 0, 0, 0, 0, "3579f9fcb0829d06"}},
        {"exp map", savedCanvas, [](L l) { l.setExpMap(3); }, {"36:b07048a3>b07348a3 508:0dd2353d>0dd53ac2", "", "", 1, 0, 0, 0, 0, "1f7980716d0508c7"}},
        {"var exp map", savedCanvas, [](L l) { l.setVarExpMap(2); }, {"36:b07048a3>b07088a3 508:0dd2353d>0e12aabd", "", "", 1, 0, 0, 0, 0, "50b7cabf2e8c5e74"}},
        {"click kill", savedCanvas, [](L l) { l.setClickKill(1); }, {"36:b07048a3>b07068a3 508:0dd2353d>0df26ffd", "", "", 1, 0, 0, 0, 0, "643da53d1d24105d"}},
        {"aging active", savedCanvas, [](L l) { l.setAgingActive(1); }, {"36:b07048a3>b07058a3 508:0dd2353d>0de2529d", "", "", 1, 0, 0, 0, 0, "a047937ec3e10238"}},
        {"sync enabled on", savedCanvas, [](L l) { l.setSyncEnabled(1); }, {"36:b07048a3>b0704ca3 508:0dd2353d>0dd63c95", "", "", 1, 0, 0, 0, 0, "f7414bb1a06d890b"}},
        {"series mode", savedCanvas, [](L l) { l.setSeriesMode(1); }, {"36:b07048a3>b0704aa3 508:0dd2353d>0dd438e9", "", "", 1, 0, 0, 0, 0, "cbd0848ed94eb776"}},
        {"split mode", savedCanvas, [](L l) { l.setSplitMode(1); }, {"36:b07048a3>b07049a3 508:0dd2353d>0dd33713", "", "", 1, 0, 0, 0, 0, "cc69a2c1ffab24fc"}},
        {"arm mode", savedCanvas, [](L l) { l.setArmMode(0); }, {"36:b07048a3>b0704823 508:0dd2353d>0d524abd", "", "", 1, 0, 0, 0, 0, "221f3a2bec0fa17c"}},
        {"stop mode 6 low bits", savedCanvas, [](L l) { l.setStopMode(6); }, {"36:b07048a3>b07048c3 508:0dd2353d>0df26fdd", "", "", 1, 0, 0, 0, 0, "78761d2ba99b3766"}},
        {"looper fade length 1 stores 0", savedCanvas, [](L l) { l.setFadeLength(1); }, {"68:00000007>00000000 508:0dd2353d>0dcb294a", "", "", 1, 0, 0, 0, 0, "768a00ba717ac100"}},
        {"looper fade length 0 stores -1 and fails", savedCanvas,
         [](L l) {
             // Like the preset's setter this would store -1, so the commit fails and shows the one
             // popup. Mix is already on in the saved canvas (bit 0 of 0xB07048A3), so the second
             // call brings no change of its own, and the case expects the two together to leave
             // the card as it was.
             l.setFadeLength(0);
             l.setMix(1);
         },
         {"", "", "", 0, 0, 0, 0, 1, "f3f582c1c1d9bfb4"}},
        {"stop mode without commit", freshCard, [](L l) { l.setStopMode(2, false); }, {"", "", "", 0, 0, 0, 0, 0, "af705c0ef45c6382"}},
        {"stop mode without commit then group A", freshCard,
         [](L l) {
             // Kept in memory without a write, as the case before this one shows.
             l.setStopMode(2, false);
             // This commit carries the waiting stop mode along. Word 36 becomes 00704cd0, where
             // the same call alone gives 00704c90: the stop mode adds 0x40 and ignore MIDI 0x10 to
             // the default 00704c80.
             l.setIgnoreMIDI(1);
         },
         {"36:00000000>00704cd0 44:00000000>0000000a 48:00000000>00000001 52:00000000>00000004 508:0abeaa25>0c599bac", "", "", 1, 0, 0, 0, 0, "793b06600cd671b6"}},
        {"make slot valid writes nothing", freshCard, [](L l) { l.makeSlotValid(); }, {"", "", "", 0, 0, 0, 0, 0, "af705c0ef45c6382"}},

        // Group C and the remote mapping's three bits.
        {"k erase", savedCanvas, [](L l) { l.setKErase(1); }, {"36:b07048a3>b07048ab 508:0dd2353d>0dda43e5", "", "", 1, 0, 0, 0, 0, "2880bdf8e261e67e"}},
        {"auto zero", savedCanvas, [](L l) { l.setAUTOZero(1); }, {"36:b07048a3>b07048a7 508:0dd2353d>0dd63c91", "", "", 1, 0, 0, 0, 0, "7cc7d76e69f158b1"}},
        {"remote off", savedCanvas, [](L l) { l.setRemote(0); }, {"36:b07048a3>b07048a1 508:0dd2353d>0dd03193", "", "", 1, 0, 0, 0, 0, "1f23ec4a5c6c2605"}},
        {"mix off", savedCanvas, [](L l) { l.setMix(0); }, {"36:b07048a3>b07048a2 508:0dd2353d>0dd13368", "", "", 1, 0, 0, 0, 0, "9d1ff740b9b63214"}},
        {"ignore midi clock", savedCanvas, [](L l) { l.setIgnoreMIDIClock(1); }, {"64:000000f0>000000f1 508:0dd2353d>0dd336f6", "", "", 1, 0, 0, 0, 0, "2798a0336761508b"}},
        {"erase other", savedCanvas, [](L l) { l.setEraseOther(1); }, {"64:000000f0>000000f2 508:0dd2353d>0dd438af", "", "", 1, 0, 0, 0, 0, "4c5a410896edb96e"}},
        {"group C without commit", savedCanvas, [](L l) { l.setMix(0, false); }, {"", "", "", 0, 0, 0, 0, 0, "f3f582c1c1d9bfb4"}},
        {"remote mapping 0", savedCanvas, [](L l) { l.setRemoteMapping(0); }, {"36:b07048a3>b07048a1 508:0dd2353d>0dd03193", "", "", 1, 0, 0, 0, 0, "1f23ec4a5c6c2605"}},
        {"remote mapping 1 again", savedCanvas, [](L l) { l.setRemoteMapping(1); }, {"", "", "", 0, 0, 0, 0, 0, "f3f582c1c1d9bfb4"}},
        {"remote mapping 2", savedCanvas, [](L l) { l.setRemoteMapping(2); }, {"36:b07048a3>b07048a9 508:0dd2353d>0dd8403b", "", "", 1, 0, 0, 0, 0, "0527225757b8c5bb"}},
        {"remote mapping 3", savedCanvas, [](L l) { l.setRemoteMapping(3); }, {"36:b07048a3>b07048ab 508:0dd2353d>0dda43e5", "", "", 1, 0, 0, 0, 0, "2880bdf8e261e67e"}},
        {"remote mapping 4", savedCanvas, [](L l) { l.setRemoteMapping(4); }, {"36:b07048a3>b07048a1 64:000000f0>000000f2 508:0dd2353d>0dd23505", "", "", 1, 0, 0, 0, 0, "3c770d028228bf3c"}},
        {"remote mapping 9 takes row 4", savedCanvas, [](L l) { l.setRemoteMapping(9); }, {"36:b07048a3>b07048a1 64:000000f0>000000f2 508:0dd2353d>0dd23505", "", "", 1, 0, 0, 0, 0, "3c770d028228bf3c"}},
        {"remote mapping 4 to 2", [](const CardImage& c) { withBootOptions(c, 0xB07048A1u, 0xF2); },
         [](L l) { l.setRemoteMapping(2); }, {"36:b07048a1>b07048a9 64:000000f2>000000f0 508:0dd23505>0dd8403b", "", "", 1, 0, 0, 0, 0, "0527225757b8c5bb"}},
        {"remote mapping 3 to 4", [](const CardImage& c) { withBootOptions(c, 0xB07048ABu, 0xF0); },
         [](L l) { l.setRemoteMapping(4); }, {"36:b07048ab>b07048a1 64:000000f0>000000f2 508:0dda43e5>0dd23505", "", "", 1, 0, 0, 0, 0, "3c770d028228bf3c"}},
        {"remote mapping 2 twice", savedCanvas,
         [](L l) {
             // Mapping 2 turns the remote bit (0x02) off and the K erase bit (0x08) on, so a3
             // becomes a9 in a single write. Mapping 4 sets erase other in the second word too,
             // still in one write, and larger numbers such as 9 take the same row.
             l.setRemoteMapping(2);
             // Finds the three bits as it wants them and does not commit, so the count stays at 1.
             l.setRemoteMapping(2);
         },
         {"36:b07048a3>b07048a9 508:0dd2353d>0dd8403b", "", "", 1, 0, 0, 0, 0, "0527225757b8c5bb"}},
        {"commit all", savedCanvas, [](L l) { l.commitAll(); }, {"", "", "", 1, 1, 1, 2, 0, "f3f582c1c1d9bfb4"}},
    };
    return table;
}

// GoogleTest finds this by the argument's type and uses it when it prints a parameter; without it
// the report would show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class SetterBytes : public ::testing::TestWithParam<Case> {};

TEST_P(SetterBytes, CardHoldsTheRecordedBytes) {
    // The whole Outcome is compared at once, so a failure prints both sides as table entries and
    // the actual one can be checked against the entry word by word.
    EXPECT_EQ(run(GetParam()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetterBytes, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a test
                             // name and requires the names to be unique, so two cases must differ
                             // in more than their punctuation: "midi channel -1 stores 15" becomes
                             // midi_channel__1_stores_15.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

} // namespace
