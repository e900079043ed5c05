// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card check on damaged cards, and backup --raw: a rescue copy of what a damaged card
// still holds. Both only read the card.
#include "DiskIO/format/DiskSectorLayout.h"
#include "tests/DiskIO/CardImage.h"
#include "tests/backup/RecordedCard.h"
#include "tests/tools/RunTool.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace fs = std::filesystem;
using namespace DiskSectorLayout;

namespace {

// Damages card images in known places and runs check and backup --raw on them as separate
// processes. Each CheckCase pairs a way to damage a card with the verdicts and status that check
// must give, and one test body compares these with both the text and the JSON output. The
// RawBackup fixture puts known audio on a card and breaks the slot table's checksum; its tests
// then unpack the rescue copy, try to restore or verify it, and aim it at the card itself. Content
// hashes taken before and after show whether a card changed.
constexpr std::uint64_t CARD_BYTES = 256ull << 20;

// Used by the damage functions to find a header, and by the rescue test on a table whose checksum
// is already broken, which is why it decodes the block instead of parsing it.
std::uint64_t slotFirstSector(const CardImage& card, int slot) {
    // What the table says even when its checksum fails.
    const NamedItems table = decodeSlotsInfoBlock(card.readSectors(SECTOR_SLOT_INFO_OFFSET, 1));
    return table["Slots"][slot]["FirstSector"].toInt();
}

// One byte inside the part of a block its checksum covers, changed.
void flipByte(const CardImage& card, std::uint64_t sector) {
    Bytes block = card.readSectors(sector, 1);
    // XOR with a nonzero value is sure to change the byte, whatever it held. The stored checksum
    // is left as it was, so the two no longer agree.
    block[100] ^= 0x5a;
    card.writeSectors(sector, block);
}

// A final newline adds no empty entry: "a\nb\n" gives two lines and an empty text gives none. The
// line count in the check test depends on this.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

struct CheckCase {
    const char* name;
    std::function<void(const CardImage&)> damage;
    // The verdict lines in order, "!" after the colon for any fault.
    std::vector<std::string> verdicts;
    // Also says which ending to expect: 0 adds a closing line on standard output, anything else
    // puts one line on standard error.
    int exitStatus;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CheckCase. Without it a failure would show the case as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* out) {
    *out << c.name;
}

class CheckCommand : public ToolTest, public testing::WithParamInterface<CheckCase> {};

TEST_P(CheckCommand, SaysPerPresetWhatIsSoundAndChangesNothing) {
    const CheckCase& c = GetParam();
    CardImage card(CARD_BYTES, 3);
    c.damage(card);
    // Taken after the damage, so a difference at the end can come only from the runs of check.
    const std::string before = card.contentHash();
    // Read-only: the tool can open nothing else of a write-protected image.
    fs::permissions(card.path(), fs::perms::owner_read | fs::perms::group_read);
    const ProcessResult r = runCardTool({"check", card.path()});
    EXPECT_EQ(r.exitStatus, c.exitStatus) << r.output << r.errors;
    std::vector<std::string> lines = linesOf(r.output);
    // A sound card has one line more than its verdicts: SoundCard expects 5 + 1 = 6,
    // OneDamagedSlotHeader just its 5. This has to be an ASSERT, as the loops below index lines by
    // the number of verdicts.
    ASSERT_EQ(lines.size(), c.verdicts.size() + (c.exitStatus == 0 ? 1 : 0)) << r.output;
    for (std::size_t i = 0; i < c.verdicts.size(); ++i) {
        const std::string& expected = c.verdicts[i];
        if (expected.ends_with(": !")) {
            // Drops the "!" but keeps the space: "preset 1: !" becomes "preset 1: ". The wording
            // of the fault is left open; the line must only begin this way and not go on with
            // "sound".
            const std::string what = expected.substr(0, expected.size() - 1);
            EXPECT_TRUE(lines[i].starts_with(what)) << lines[i];
            EXPECT_NE(lines[i], what + "sound");
        } else {
            EXPECT_EQ(lines[i], expected);
        }
    }
    if (c.exitStatus == 0) {
        EXPECT_EQ(lines.back(), card.path() + ": every block and every preset is sound");
        EXPECT_EQ(r.errors, "");
    } else {
        EXPECT_EQ(r.errors, "cuebench-card: " + card.path() + " is damaged (see above)\n");
    }
    // The same verdicts as JSON, with the same status.
    const ProcessResult json = runCardTool({"check", card.path(), "--json"});
    EXPECT_EQ(json.exitStatus, c.exitStatus) << json.errors;
    EXPECT_EQ(json.errors, r.errors);
    const nlohmann::json doc = nlohmann::json::parse(json.output);
    EXPECT_EQ(doc["card"], card.path());
    EXPECT_EQ(doc["sound"], c.exitStatus == 0);
    std::vector<std::string> verdicts;
    // Turns a JSON entry into the notation of CheckCase, "preset 1: sound" or "preset 1: !", and
    // checks on the way that a fault is given exactly when the entry is not sound.
    const auto verdict = [&](const std::string& what, const nlohmann::json& v) {
        EXPECT_EQ(v["sound"], v["fault"].is_null()) << what;
        verdicts.push_back(what + ": " + (v["sound"] ? "sound" : "!"));
    };
    verdict("superblock", doc["superblock"]);
    verdict("slot table", doc["slot_table"]);
    // Without a trusted table no preset can be found, so the JSON list is empty. The line that the
    // text output prints instead is added by hand, to keep both lists comparable.
    if (!doc["slot_table"]["sound"]) {
        EXPECT_TRUE(doc["presets"].empty());
        verdicts.push_back("presets: not checked, the slot table that places them is damaged");
    }
    for (const nlohmann::json& p : doc["presets"]) {
        const int n = p["preset"];
        verdict("preset " + std::to_string(n) + (n == 0 ? " (blank canvas)" : ""), p);
    }
    // Bounded by both sizes, so a missing or surplus verdict fails in the count below instead of
    // reading past the end. Sound entries are compared with the text output itself, damaged ones
    // with the "!" form, since their fault text is not fixed here.
    for (std::size_t i = 0; i < c.verdicts.size() && i < verdicts.size(); ++i)
        if (c.verdicts[i].ends_with(": !"))
            EXPECT_EQ(verdicts[i], c.verdicts[i]);
        else
            EXPECT_EQ(verdicts[i], lines[i]);
    EXPECT_EQ(verdicts.size(), c.verdicts.size());
    EXPECT_EQ(card.contentHash(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cards, CheckCommand,
    testing::Values(
        CheckCase{"SoundCard",
                  [](const CardImage&) {},
                  {"superblock: sound", "slot table: sound", "preset 0 (blank canvas): sound",
                   "preset 1: sound", "preset 2: sound"},
                  0},
        CheckCase{"BadSuperBlockChecksum",
                  [](const CardImage& card) { flipByte(card, SECTOR_SUPERBLOCK_OFFSET); },
                  {"superblock: !", "slot table: sound", "preset 0 (blank canvas): sound",
                   "preset 1: sound", "preset 2: sound"},
                  1},
        CheckCase{"BadSlotTableChecksum",
                  [](const CardImage& card) { flipByte(card, SECTOR_SLOT_INFO_OFFSET); },
                  {"superblock: sound", "slot table: !",
                   "presets: not checked, the slot table that places them is damaged"},
                  1},
        CheckCase{"OneDamagedSlotHeader",
                  [](const CardImage& card) { flipByte(card, slotFirstSector(card, 1)); },
                  {"superblock: sound", "slot table: sound", "preset 0 (blank canvas): sound",
                   "preset 1: !", "preset 2: sound"},
                  1},
        // Checksum-valid, but naming the next megabyte of its slot as its own place.
        CheckCase{"HeaderPlacementDisagreesWithTheTable",
                  [](const CardImage& card) {
                      // Looked up in the table, so the header is read from and written back to its
                      // true place; only the address it claims for itself is moved.
                      const std::uint64_t first = slotFirstSector(card, 2);
                      NamedItems header = parseSlotHeaderBlock(card.readSectors(first, 1));
                      header["ThisAddress"] = static_cast<std::int64_t>(first + SECTORS_PER_MB);
                      card.writeSectors(first, convertSlotHeaderToData(header));
                  },
                  {"superblock: sound", "slot table: sound", "preset 0 (blank canvas): sound",
                   "preset 1: sound", "preset 2: !"},
                  1}),
    [](const testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

// Status 2 keeps this apart from a damaged card, which ends with 1: a script can tell "is bad"
// from "could not look". Standard output stays empty, so nothing there can be taken for a verdict.
TEST_F(ToolTest, CheckOfACardThatCannotBeReadIsNoVerdict) {
    EXPECT_EQ(
        expectRefused({{"check", file("missing.img")}, 2, "No such file or directory"}).output, "");
}

// Stream buffer iterators keep whitespace and zero bytes as they are. A file that is not there
// gives an empty result, which then fails the comparison with a sector of the card.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RawBackup : public ToolTest {
  protected:
    // A card with audio in preset 1's first layer and a slot table whose checksum fails.
    void SetUp() override {
        ToolTest::SetUp();
        // The audio goes straight to the sectors after the header, without the tool, so the tests
        // know byte for byte what the rescue copy must contain. It has to fill whole sectors,
        // because the rescue test divides its size by SECTOR_SIZE.
        audio = randomWords(64, 17);
        header = slotFirstSector(card, 1);
        card.writeSectors(header + SECTOR_SLOT_LAYER_OFFSET, audio);
        flipByte(card, SECTOR_SLOT_INFO_OFFSET);
    }
    CardImage card{CARD_BYTES, 2};
    Bytes audio;
    // First sector of preset 1's slot, where its header lies; set in SetUp.
    std::uint64_t header = 0;
};

TEST_F(RawBackup, SavesTheReadablePiecesOfACardWithADamagedSlotTable) {
    const std::string before = card.contentHash();
    // The ordinary backup has to fail on this card, otherwise the run with --raw would prove
    // nothing about rescuing.
    ASSERT_NE(runCardTool({"backup", card.path(), file("normal.tar.zst")}).exitStatus, 0);
    const std::string backup = file("rescue.tar.zst");
    const ProcessResult r = runCardTool({"backup", "--raw", card.path(), backup});
    ASSERT_EQ(r.exitStatus, 0) << r.errors;
    EXPECT_TRUE(r.output.starts_with(card.path() + " -> " + backup + ": a raw rescue copy of "))
        << r.output;
    EXPECT_EQ(card.contentHash(), before);

    fs::create_directories(file("out"));
    const ProcessResult tar = runProgram("tar", {"--zstd", "-xf", backup, "-C", file("out")});
    ASSERT_EQ(tar.exitStatus, 0) << tar.errors;
    const fs::path out = file("out");
    EXPECT_EQ(readFile(out / "superblock.bin"), card.readSectors(SECTOR_SUPERBLOCK_OFFSET, 1));
    // Compared with the card as it is now: the copy must carry the flipped byte along, not a
    // repaired table.
    EXPECT_EQ(readFile(out / "slot-table.bin"), card.readSectors(SECTOR_SLOT_INFO_OFFSET, 1));
    EXPECT_EQ(readFile(out / "preset-00/header.bin"),
              card.readSectors(slotFirstSector(card, 0), 1));
    EXPECT_EQ(readFile(out / "preset-01/header.bin"), card.readSectors(header, 1));
    // The whole layer as the header places it, the audio at its start.
    const Bytes layer = readFile(out / "preset-01/loop-1-layer-1.be32");
    const NamedItems h = parseSlotHeaderBlock(card.readSectors(header, 1));
    // The expected length comes from the layer list in the header, given in MB, so the file has to
    // hold the full layer and not stop where the audio ends.
    const std::uint64_t layerSectors = layersOfSlotHeader(h)[0].sizeInMB * SECTORS_PER_MB;
    // Must stop the test on failure, as the iterators below reach audio.size() bytes into the
    // layer.
    ASSERT_EQ(layer.size(), layerSectors * SECTOR_SIZE);
    EXPECT_EQ(Bytes(layer.begin(), layer.begin() + audio.size()), audio);
    // The rest of the layer is read from the card, starting at the sector after the audio, so
    // whatever lies there must be copied unchanged too.
    EXPECT_EQ(Bytes(layer.begin() + audio.size(), layer.end()),
              card.readSectors(header + SECTOR_SLOT_LAYER_OFFSET + audio.size() / SECTOR_SIZE,
                               layerSectors - audio.size() / SECTOR_SIZE));
    std::ifstream manifest(out / "manifest.json");
    const std::string text{std::istreambuf_iterator<char>(manifest), {}};
    EXPECT_NE(text.find("raw rescue copy"), std::string::npos) << text;
}

// A table that lists slot 1 over slot 0 does not make the copy hold the same layers twice.
TEST_F(ToolTest, RawBackupLeavesOutTheLayersOfAnOverlappingSlot) {
    CardImage card(CARD_BYTES, 2);
    NamedItems table = parseSlotsInfoBlock(card.readSectors(SECTOR_SLOT_INFO_OFFSET, 1));
    // Both entries now name the same first sector, so following slot 1 would lead to the layers
    // already saved for slot 0.
    table["Slots"][1].record()["FirstSector"] = table["Slots"][0]["FirstSector"].toInt();
    card.writeSectors(SECTOR_SLOT_INFO_OFFSET, convertSlotsInfoToData(table));
    const std::string backup = file("rescue.tar.zst");
    ASSERT_EQ(runCardTool({"backup", "--raw", card.path(), backup}).exitStatus, 0);
    const ProcessResult list = runProgram("tar", {"--zstd", "-tf", backup});
    ASSERT_EQ(list.exitStatus, 0) << list.errors;
    EXPECT_NE(list.output.find("preset-00/loop-2-layer-3.be32\n"), std::string::npos);
    // The header of the overlapping slot is still saved; only its loop files are left out.
    EXPECT_NE(list.output.find("preset-01/header.bin\n"), std::string::npos);
    EXPECT_EQ(list.output.find("preset-01/loop-"), std::string::npos) << list.output;
}

TEST_F(RawBackup, RestoreAndVerifyRefuseIt) {
    const std::string backup = file("rescue.tar.zst");
    ASSERT_EQ(runCardTool({"backup", "--raw", card.path(), backup}).exitStatus, 0);
    // A fresh card of the same size and preset count, so a refusal cannot come from a backup that
    // does not fit.
    CardImage target(CARD_BYTES, 2);
    expectRefused({{"restore", backup, target.path(), "--yes"}, 1, "raw rescue copy"});
    // Verify ends with 2 here where restore ends with 1, though both give the same reason.
    expectRefused({{"backup", "--verify", backup, target.path()}, 2, "raw rescue copy"});
}

TEST_F(RawBackup, NeverWritesOverTheCard) {
    fs::create_symlink(card.path(), file("link.img"));
    for (const std::string& target : {card.path(), file("link.img")}) {
        SCOPED_TRACE(target);
        expectRefused({{"backup", "--raw", card.path(), target}, 1, "would overwrite the card"});
        // The link must still be a link: writing a new file and renaming it over the target would
        // spare the card but replace the link.
        EXPECT_TRUE(fs::is_symlink(file("link.img")));
    }
}

} // namespace
