// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card move, swap and copy-settings on a card with recorded loops, run as a user runs
// them: the slot table's pairs or the target's header change and nothing else, and undo gives
// the card's bytes back.
#include "DiskIO/format/DiskSectorFields.h"
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/StructLayout.h"
#include "DiskIO/system/Diagnostics.h"
#include "model/SettingsTable.h"
#include "tests/backup/RecordedCard.h"
#include "tests/tools/HistoryToolTest.h"
#include "tests/tools/RunTool.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <tuple>
#include <variant>

namespace fs = std::filesystem;
using namespace DiskSectorLayout;

namespace {

class LibrarianCommand : public HistoryToolTest {
  protected:
    // The 63 raw pairs of the slot table.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs() const {
        const Bytes block = card.readSectors(128, 1);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        for (int k = 0; k < 63; ++k)
            out.emplace_back(StructLayout::readU32(block, 4 + 8 * k),
                             StructLayout::readU32(block, 8 + 8 * k));
        return out;
    }
    // The exported WAV of a loop, as bytes.
    std::string exported(int preset, int loop, const std::string& name) const {
        const std::string path = file(name);
        ok({"export", card.path(), std::to_string(preset), std::to_string(loop), path});
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    Bytes header(int preset) const {
        return card.readSectors(pairs()[static_cast<std::size_t>(preset)].second, 1);
    }
};

TEST_F(LibrarianCommand, SwapExchangesTwoEntriesAndTheirLoopsAndIsUndone) {
    const std::string original = card.contentHash();
    const auto before = pairs();
    // Preset 1 has loop 1 alone; preset 2 both loops, loop 1's base in its layer 2.
    const std::string p1l1 = exported(1, 1, "p1l1.wav");
    const std::string p2l1 = exported(2, 1, "p2l1.wav");
    const std::string p2l2 = exported(2, 2, "p2l2.wav");
    ok({"swap", card.path(), "1", "2"});
    auto expected = before;
    std::swap(expected[1], expected[2]);
    EXPECT_EQ(pairs(), expected);
    EXPECT_EQ(exported(2, 1, "now2l1.wav"), p1l1);
    EXPECT_EQ(exported(1, 1, "now1l1.wav"), p2l1);
    EXPECT_EQ(exported(1, 2, "now1l2.wav"), p2l2);
    const ProcessResult listed = run({"history", card.path()});
    EXPECT_NE(listed.output.find("Swap Presets 1 and 2"), std::string::npos) << listed.output;
    ok({"undo", card.path()});
    EXPECT_EQ(card.contentHash(), original);
    ok({"redo", card.path()});
    EXPECT_EQ(pairs(), expected);
    ok({"undo", card.path()});
    EXPECT_EQ(card.contentHash(), original);
}

TEST_F(LibrarianCommand, MoveShiftsThePresetsBetween) {
    const std::string original = card.contentHash();
    const auto before = pairs();
    const Bytes moved = header(4);
    ok({"move", card.path(), "4", "1"});
    auto expected = before;
    expected[1] = before[4];
    expected[2] = before[1];
    expected[3] = before[2];
    expected[4] = before[3];
    EXPECT_EQ(pairs(), expected);
    EXPECT_EQ(header(1), moved); // the header stays in its own sector, as it was
    ok({"move", card.path(), "1", "4"});
    EXPECT_EQ(pairs(), before);
    ok({"undo", card.path()});
    ok({"undo", card.path()});
    EXPECT_EQ(card.contentHash(), original);
}

// An older step of a preset is undone onto the slot it was made on: the later reorder, which
// changed what that preset's number means, is undone with it first.
TEST_F(LibrarianCommand, AnOlderStepIsUndoneOntoItsOwnSlot) {
    const std::string original = card.contentHash();
    ok({"title", card.path(), "1", "Bridge"});
    const std::string titled = card.contentHash();
    ok({"swap", card.path(), "1", "2"});
    ok({"title", card.path(), "2", "Bridge Again"}); // preset 2 is the former preset 1
    // The title's step, as history lists it: its number first on its line.
    const std::string listed = run({"history", card.path()}).output;
    const std::size_t line = listed.rfind('\n', listed.find("Bridge\n"));
    ASSERT_NE(line, std::string::npos) << listed;
    const std::string step = listed.substr(line + 1, listed.find(' ', line) - line - 1);
    const ProcessResult undone = run({"undo", card.path(), step, "--yes"});
    ASSERT_EQ(undone.exitStatus, 0) << undone.errors;
    EXPECT_EQ(card.contentHash(), original);
    ok({"redo", card.path()});
    EXPECT_EQ(card.contentHash(), titled);
}

TEST_F(LibrarianCommand, CopySettingsTakesEverySettingAndTheTitleNotTheAudio) {
    const std::string original = card.contentHash();
    const Bytes sourceBlock = header(2);
    const Bytes targetBlock = header(1);
    const NamedItems source = parseSlotHeaderBlock(sourceBlock);
    const NamedItems target = parseSlotHeaderBlock(targetBlock);
    const auto untouched = card.meaningful();
    std::vector<Bytes> was;
    for (const auto& extent : untouched)
        was.push_back(card.readSectors(extent.firstSector, extent.sectors));
    ok({"copy-settings", card.path(), "2", "1"});
    const Bytes copiedBlock = header(1);
    const NamedItems copied = parseSlotHeaderBlock(copiedBlock);
    for (const PresetSetting* setting : PresetSettings::all()) {
        if (const auto* whole = std::get_if<WholeField>(&setting->field)) {
            EXPECT_EQ(whole->get(copied), whole->get(source)) << setting->name;
        } else if (const auto* bits = std::get_if<BitsField>(&setting->field)) {
            EXPECT_EQ(bits->get(copied), bits->get(source)) << setting->name;
        }
    }
    // The title's 16 bytes as the source stores them; the target's own placement and loops.
    const auto bytes = [](const Bytes& block, std::size_t at, std::size_t n) {
        return Bytes(block.begin() + at, block.begin() + at + n);
    };
    EXPECT_EQ(bytes(copiedBlock, 72, 16), bytes(sourceBlock, 72, 16));
    for (const auto& [what, at, n] :
         {std::tuple{"MBLength and ThisAddress", 4, 8}, std::tuple{"both loop records", 20, 48},
          std::tuple{"StartedAs", 68, 4}, std::tuple{"loop bookkeeping", 120, 8}})
        EXPECT_EQ(bytes(copiedBlock, at, n), bytes(targetBlock, at, n)) << what;
    for (const BitsField& bit :
         {SlotHeaderFields::AudioRec, SlotHeaderFields::SlotValid, SlotHeaderFields::ActiveLoop})
        EXPECT_EQ(bit.get(copied), bit.get(target)) << bit.name();
    // Nothing else of the card changed: every other block and every layer as it was.
    const std::uint64_t targetSector = pairs()[1].second;
    for (std::size_t i = 0; i < untouched.size(); ++i) {
        if (untouched[i].firstSector == targetSector)
            continue;
        EXPECT_EQ(card.readSectors(untouched[i].firstSector, untouched[i].sectors), was[i])
            << untouched[i].what;
    }
    ok({"undo", card.path()});
    EXPECT_EQ(card.contentHash(), original);
}

TEST_F(LibrarianCommand, TheMultiplierStaysWhereTheTargetsAudioNeedsIt) {
    const std::string original = card.contentHash();
    const std::int64_t kept = parseSlotHeaderBlock(header(4))["Multiplier"].toInt();
    ASSERT_NE(parseSlotHeaderBlock(header(1))["Multiplier"].toInt(), kept);
    const ProcessResult r = run({"copy-settings", card.path(), "1", "4"});
    EXPECT_EQ(r.exitStatus, 3) << r.errors;
    EXPECT_NE(r.errors.find("loop 2 holds audio"), std::string::npos) << r.errors;
    EXPECT_EQ(parseSlotHeaderBlock(header(4))["Multiplier"].toInt(), kept);
    const Bytes target = header(4), source = header(1);
    EXPECT_EQ(Bytes(target.begin() + 72, target.begin() + 88),
              Bytes(source.begin() + 72, source.begin() + 88)); // the title came
    ok({"undo", card.path()});
    EXPECT_EQ(card.contentHash(), original);
}

TEST_F(LibrarianCommand, RefusalsWriteNothing) {
    const std::vector<Refusal> refusals{
        {{"swap", card.path(), "0", "2"}, 1, "The blank canvas (preset 0) keeps its place"},
        {{"move", card.path(), "1", "5"}, 1, "There is no preset 5 on this card"},
        {{"swap", card.path(), "3", "3"}, 1, "Preset 3 is already in that place"},
        {{"copy-settings", card.path(), "1", "0"}, 1, "takes its settings in Pedal Settings"},
        {{"copy-settings", card.path(), "2", "2"}, 1, "cannot take its own settings"},
        {{"move", card.path(), "1"}, 2, "TO is required"},
    };
    for (const Refusal& refusal : refusals)
        expectRefused(refusal);
}

} // namespace
