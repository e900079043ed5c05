// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card copy, copy-loop, backup --slot and restore --slot --to, run as a user runs them
// on recorded cards: loops arrive word for word (their exported WAV files equal), what does
// not fit is refused with the lengths named and nothing written, each command is one step that
// undo takes back to the card's bytes, and a kill part way leaves a card that undo mends.
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/format/StructLayout.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/backup/CraftedBackup.h"
#include "tests/tools/HistoryToolTest.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <sndfile.h>
#include <sys/mount.h>

namespace fs = std::filesystem;
using namespace DiskSectorLayout;

namespace {

class CardCopyCommand : public HistoryToolTest {
  protected:
    std::string exported(const std::string& image, int preset, int loop) const {
        const std::string path =
            file("export-" + std::to_string(preset) + "-" + std::to_string(loop) + ".wav");
        fs::remove(path);
        ok({"export", image, std::to_string(preset), std::to_string(loop), path});
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static Bytes readSectors(const std::string& image, std::uint64_t partitionSector,
                             std::uint64_t count) {
        std::ifstream in(image, std::ios::binary);
        in.seekg(static_cast<std::streamoff>((PARTITION_START + partitionSector) * SECTOR_SIZE));
        Bytes bytes(count * SECTOR_SIZE);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return bytes;
    }
    static Bytes headerBlock(const std::string& image, int preset) {
        const Bytes table = readSectors(image, SECTOR_SLOT_INFO_OFFSET, 1);
        return readSectors(image, StructLayout::readU32(table, 8 + 8 * preset), 1);
    }
    static NamedItems header(const std::string& image, int preset) {
        return parseSlotHeaderBlock(headerBlock(image, preset));
    }
    static std::string sha(const std::string& image) { return CardImage::contentHashOf(image); }
    // A card made by create, with loading's writes made: `presets` presets of a 1 GiB card.
    std::string createdCard(const std::string& name, int presets) const {
        const std::string image = file(name);
        ok({"create", image, "--size", "1G", "--presets", std::to_string(presets)});
        ok({"presets", image});
        return image;
    }
    // Noise of this many seconds, imported through sox into a loop.
    void importNoise(const std::string& image, int preset, int loop, double seconds) const {
        const fs::path wav = dir / ("noise-" + std::to_string(preset) + ".wav");
        writeTestWav(wav, noise(2 * static_cast<std::size_t>(seconds * 44100), 1 << 22, 7), 2,
                     44100, SF_FORMAT_PCM_24);
        ok({"import", image, std::to_string(preset), std::to_string(loop), wav.string()});
    }
    std::string listed(const std::string& image) const { return run({"history", image}).output; }
};

TEST_F(CardCopyCommand, CopyLoopIsWordForWordIntoTheFirstLayerAndIsUndone) {
    struct Case {
        const char* name;
        int from, fromLoop, to, toLoop;
    };
    // Preset 2's loop 1 has its base in layer 2; preset 3 is erased, preset 4 holds loop 2.
    const std::vector<Case> cases{{"a base in layer 1 onto an erased preset", 1, 1, 3, 1},
                                  {"a base in layer 2 onto an empty loop 1", 2, 1, 4, 1},
                                  {"a loop 2 onto a loop 2 of another multiplier", 4, 2, 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string original = card.contentHash();
        const std::string source = exported(card.path(), c.from, c.fromLoop);
        ok({"copy-loop", card.path(), std::to_string(c.from), std::to_string(c.fromLoop),
            std::to_string(c.to), std::to_string(c.toLoop)});
        EXPECT_EQ(exported(card.path(), c.to, c.toLoop), source);
        const NamedItems target = header(card.path(), c.to);
        const NamedItems from = header(card.path(), c.from);
        EXPECT_EQ(target["Loop"][c.toLoop - 1]["BasePosition"].toInt(), 1);
        EXPECT_EQ(target["Loop"][c.toLoop - 1]["Length"].toInt(),
                  from["Loop"][c.fromLoop - 1]["Length"].toInt());
        EXPECT_EQ(target["Loop"][c.toLoop - 1]["Data"]["Base"]["AbsMaxVal"].toInt(),
                  from["Loop"][c.fromLoop - 1]["Data"]["Base"]["AbsMaxVal"].toInt());
        // Preset 3's erased loop 1 stays erased beside the copy in its loop 2.
        if (c.to == 3 && c.toLoop == 2) {
            EXPECT_EQ(target["Loop"][0]["BasePosition"].toInt(), 0);
        }
        const std::string steps = listed(card.path());
        EXPECT_NE(steps.find("Copy Loop " + std::to_string(c.fromLoop) + " of "), std::string::npos)
            << steps;
        ok({"undo", card.path()});
        EXPECT_EQ(card.contentHash(), original);
    }
}

// Each loop of a split preset lives on its own channel: copied to the other loop, every
// frame's two words change places, so the audio plays on that loop's channel.
TEST_F(CardCopyCommand, BetweenTheLoopsOfSplitPresetsTheWordsGoToTheTargetsChannel) {
    ASSERT_EQ(header(card.path(), 2)["Flags"].bits().get("SplitMode"), 1);
    const std::string original = card.contentHash();
    const BaseLocation source = *card.openLooper()->getBaseAddress(2, 2);
    const Bytes words = readSectors(card.path(), source.firstSector, source.recordedSectors);
    ok({"copy-loop", card.path(), "2", "2", "2", "1", "--yes"});
    const BaseLocation target = *card.openLooper()->getBaseAddress(2, 1);
    const Bytes copied = readSectors(card.path(), target.firstSector, target.recordedSectors);
    ASSERT_EQ(copied.size(), words.size());
    for (std::size_t at = 0; at < words.size(); at += 8)
        ASSERT_TRUE(
            std::equal(words.begin() + at, words.begin() + at + 4, copied.begin() + at + 4) &&
            std::equal(words.begin() + at + 4, words.begin() + at + 8, copied.begin() + at))
            << "frame " << at / 8;
    ok({"undo", card.path()});
    EXPECT_EQ(card.contentHash(), original);
}

TEST_F(CardCopyCommand, MoveLeavesTheSourceLoopEmptyAsAnEraseDoes) {
    struct Case {
        const char* name;
        int from, fromLoop, to, toLoop;
        bool sourceKeepsAudio; // its other loop is recorded
    };
    const std::vector<Case> cases{{"within a preset", 4, 2, 4, 1, true},
                                  {"to another preset", 1, 1, 3, 2, false},
                                  {"out of a preset that keeps its other loop", 2, 2, 3, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string original = card.contentHash();
        const std::string source = exported(card.path(), c.from, c.fromLoop);
        const std::int64_t length =
            header(card.path(), c.from)["Loop"][c.fromLoop - 1]["Length"].toInt();
        ok({"copy-loop", card.path(), std::to_string(c.from), std::to_string(c.fromLoop),
            std::to_string(c.to), std::to_string(c.toLoop), "--move", "--yes"});
        const std::string moved = card.contentHash();
        EXPECT_EQ(exported(card.path(), c.to, c.toLoop), source);
        const NamedItems emptied = header(card.path(), c.from);
        EXPECT_EQ(emptied["Loop"][c.fromLoop - 1]["BasePosition"].toInt(), 0);
        EXPECT_EQ(emptied["Loop"][c.fromLoop - 1]["Length"].toInt(), length); // as erase keeps it
        EXPECT_EQ(emptied["Flags"].bits().get("AudioRec"), c.sourceKeepsAudio || c.from == c.to);
        // The newest step, first in the list: the move, over both presets at once.
        const std::string steps = listed(card.path());
        const std::string newest = steps.substr(steps.find('\n') + 1);
        EXPECT_EQ(newest.find(" Move Loop " + std::to_string(c.fromLoop) + " of ") <
                      newest.find('\n'),
                  true)
            << steps;
        const std::string step = newest.substr(0, newest.find(' '));
        ok({"undo", card.path()});
        EXPECT_EQ(card.contentHash(), original);
        ok({"redo", card.path()});
        EXPECT_EQ(card.contentHash(), moved);
        // A later step on the emptied source is taken back with the move, which wrote it too.
        ok({"title", card.path(), std::to_string(c.from), "Emptied"});
        ok({"undo", card.path(), step, "--yes"});
        EXPECT_EQ(card.contentHash(), original);
    }
}

TEST_F(CardCopyCommand, ALoopThatDoesNotFitIsRefusedWithBothLengths) {
    const std::string image = createdCard("small.img", 20); // preset 5: x6, 0:05 in loop 1
    importNoise(image, 1, 1, 10);
    const Refusal refusal{{"copy-loop", image, "1", "1", "5", "1"},
                          1,
                          "Loop 1 of Preset 1 is 0:10; Preset 5's loop 1 has room for 0:05"};
    expectRefused(refusal);
    // Whole, the preset would take x1 with it: it then fits.
    ok({"copy", image, "1", "5"});
    EXPECT_EQ(exported(image, 5, 1), exported(image, 1, 1));
}

TEST_F(CardCopyCommand, CopyTakesSettingsTitleLoopsAndMultiplierInOneStep) {
    const std::string original = card.contentHash();
    const Bytes source = headerBlock(card.path(), 2);
    const Bytes target = headerBlock(card.path(), 3);
    const std::string loop1 = exported(card.path(), 2, 1);
    const std::string loop2 = exported(card.path(), 2, 2);
    ok({"copy", card.path(), "2", "3"}); // preset 3 is erased: nothing recorded is replaced
    const Bytes copied = headerBlock(card.path(), 3);
    // The source's header, in the target's place; each loop's layers where the source keeps
    // them (loop 1's base in layer 2, with its overdub and base backup).
    Bytes expected = source;
    for (std::size_t at : {4u, 8u, 68u})
        std::copy_n(target.begin() + at, 4, expected.begin() + at);
    EXPECT_TRUE(std::equal(copied.begin(), copied.begin() + 508, expected.begin()));
    const auto layerWords = [&](int preset, int index) {
        const Layer layer = layersOfSlotHeader(header(card.path(), preset))[index];
        return readSectors(card.path(), layer.firstSector, 300); // past 38400 words
    };
    for (int index : {0, 1, 2, 3})
        EXPECT_EQ(layerWords(3, index), layerWords(2, index)) << "layer " << index;
    EXPECT_EQ(exported(card.path(), 3, 1), loop1);
    EXPECT_EQ(exported(card.path(), 3, 2), loop2);
    const std::string steps = listed(card.path());
    EXPECT_NE(steps.find("Paste Preset 2"), std::string::npos) << steps;
    ok({"undo", card.path()});
    EXPECT_EQ(card.contentHash(), original);
    // --settings is copy-settings.
    ok({"copy", card.path(), "2", "1", "--settings"});
    const std::string bySettings = card.contentHash();
    ok({"undo", card.path()});
    ok({"copy-settings", card.path(), "2", "1"});
    EXPECT_EQ(card.contentHash(), bySettings);
}

TEST_F(CardCopyCommand, APresetFileGoesOntoAnotherPresetOfAnotherCard) {
    const std::string presetFile = file("song.tar.zst");
    ok({"title", card.path(), "2", "Song 7"});
    ok({"backup", card.path(), presetFile, "--slot", "2"});
    const std::string other = createdCard("other.img", 8);
    const std::string original = sha(other);
    const ProcessResult r = run({"restore", other, presetFile, "--slot", "2", "--to", "5"});
    ASSERT_EQ(r.exitStatus, 0) << r.errors;
    EXPECT_NE(r.output.find("verified"), std::string::npos);
    const Bytes from = headerBlock(card.path(), 2);
    const Bytes onto = headerBlock(other, 5);
    const NamedItems placed = parseSlotHeaderBlock(onto);
    EXPECT_EQ(placed["ThisAddress"].toInt(),
              StructLayout::readU32(readSectors(other, SECTOR_SLOT_INFO_OFFSET, 1), 8 + 8 * 5));
    // Every byte but the placement fields and the checksum is the source's: settings, title,
    // both loop records as recorded.
    for (std::size_t at = 0; at < 508; at += 4)
        if (at != 4 && at != 8 && at != 68) {
            EXPECT_TRUE(std::equal(from.begin() + at, from.begin() + at + 4, onto.begin() + at))
                << "byte " << at;
        }
    EXPECT_EQ(exported(other, 5, 1), exported(card.path(), 2, 1));
    EXPECT_EQ(exported(other, 5, 2), exported(card.path(), 2, 2));
    EXPECT_NE(listed(other).find("Restore preset 5 from song.tar.zst (preset 2)"),
              std::string::npos);
    ok({"undo", other});
    EXPECT_EQ(sha(other), original);
}

// A preset file is often read from where nothing can be written (a shared folder, a stick).
TEST_F(CardCopyCommand, APresetFileIsTakenFromAReadOnlyFolder) {
    const fs::path shelf = dir / "shelf";
    fs::create_directories(shelf);
    if (::mount("tmpfs", shelf.c_str(), "tmpfs", 0, "size=8m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string presetFile = (shelf / "verse.tar.zst").string();
    ok({"backup", card.path(), presetFile, "--slot", "1"});
    ASSERT_EQ(::mount("tmpfs", shelf.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=8m"), 0);
    const ProcessResult r = run({"restore", card.path(), presetFile, "--slot", "1", "--to", "3"});
    ::umount(shelf.c_str());
    ASSERT_EQ(r.exitStatus, 0) << r.errors;
    EXPECT_EQ(exported(card.path(), 3, 1), exported(card.path(), 1, 1));
}

TEST_F(CardCopyCommand, RefusalsWriteNothing) {
    const std::string presetFile = file("p1.tar.zst");
    ok({"backup", card.path(), presetFile, "--slot", "1"});
    // Crafted files: a loop claiming far more than any layer; a layer placed elsewhere than
    // its header puts it; a layer of a preset whose header is not in the file.
    const auto crafted = [&](const std::string& name, const std::function<void(Piece&)>& piece,
                             const std::function<void(BackupManifest&)>& manifest) {
        std::vector<Piece> pieces = readPieces(presetFile);
        for (Piece& p : pieces)
            piece(p);
        writePieces(file(name + ".raw"), pieces);
        rewriteManifest(file(name + ".raw"), file(name), manifest);
        fs::remove(file(name + ".raw"));
        return file(name);
    };
    const auto layers = [](BackupManifest& m, const std::function<void(Member&)>& change) {
        for (Member& member : m.members)
            if (member.kind == Member::Kind::Layer)
                change(member);
    };
    const std::string huge = crafted(
        "huge.tar.zst",
        [](Piece& p) {
            if (p.name != "preset-01/header.bin")
                return;
            Bytes block(p.content.begin(), p.content.end());
            StructLayout::putU32(block.data() + 20, 0xFFFFFF00u);
            StructLayout::putU32(block.data() + 508, calcChecksum(ByteView(block.data(), 508)));
            p.content.assign(block.begin(), block.end());
        },
        [](BackupManifest&) {});
    const std::string elsewhere = crafted(
        "elsewhere.tar.zst", [](Piece&) {},
        [&](BackupManifest& m) { layers(m, [](Member& l) { l.firstSector += 2048; }); });
    const std::string orphan = crafted(
        "orphan.tar.zst",
        [](Piece& p) {
            if (p.name.rfind("preset-01/loop-", 0) == 0)
                p.name.replace(0, 9, "preset-03");
        },
        [&](BackupManifest& m) { layers(m, [](Member& l) { l.preset = 3; }); });
    const std::vector<Refusal> refusals{
        {{"copy-loop", card.path(), "1", "1", "2", "1"},
         1,
         "Not replacing loop 1 of preset 2 without a confirmation"},
        {{"copy", card.path(), "1", "2"},
         1,
         "Not replacing the recorded audio of preset 2 without a confirmation"},
        {{"copy-loop", card.path(), "1", "1", "1", "1"}, 1, "cannot be copied onto itself"},
        {{"copy-loop", card.path(), "3", "1", "1", "2"}, 1, "Loop 1 of Preset 3 holds no audio"},
        {{"copy-loop", card.path(), "1", "3", "2", "1"}, 1, "loops 1 and 2, not 3"},
        {{"copy", card.path(), "0", "2"}, 1, "The blank canvas (preset 0) holds no audio"},
        {{"copy", card.path(), "1", "9"}, 1, "There is no preset 9 on this card"},
        {{"backup", card.path(), card.path(), "--slot", "1", "--force"},
         1,
         "it would overwrite the card"},
        {{"restore", card.path(), card.path(), "--slot", "1", "--to", "3", "--yes"},
         1,
         "cannot be used"},
        {{"restore", card.path(), presetFile, "--slot", "2", "--to", "3", "--yes"},
         1,
         "the file holds no preset 2 (it holds presets: 1)"},
        {{"restore", card.path(), huge, "--slot", "1", "--to", "3", "--yes"},
         1,
         "Loop 1 of Verse is "},
        {{"restore", card.path(), elsewhere, "--slot", "1", "--to", "3", "--yes"},
         1,
         "where its own header does not"},
        {{"restore", card.path(), orphan, "--slot", "1", "--to", "3", "--yes"},
         1,
         "outside its slot"},
        {{"restore", card.path(), presetFile, "--to", "3"}, 2, "--to requires --slot"},
    };
    for (const Refusal& refusal : refusals)
        expectRefused(refusal);
}

// Killed after each write in turn, copy-loop and restore --to leave the card as it was or
// with an unfinished step that undo takes back to the card's bytes.
TEST_F(CardCopyCommand, AKillPartWayLeavesACardThatUndoMends) {
    const std::string presetFile = file("p2.tar.zst");
    ok({"backup", card.path(), presetFile, "--slot", "2"});
    const std::vector<std::vector<std::string>> commands{
        {"copy-loop", card.path(), "2", "1", "3", "1"},
        {"copy-loop", card.path(), "1", "1", "3", "2", "--move"},
        {"restore", card.path(), presetFile, "--slot", "2", "--to", "3", "--yes"}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command.front());
        const std::string original = card.contentHash();
        int killed = 0;
        int leftChanged = 0;
        for (int n = 1;; n += 2) {
            SCOPED_TRACE("killed after write " + std::to_string(n));
            ASSERT_LT(n, 400) << "the command never completed";
            const ProcessResult r =
                runCardTool(command, {"XDG_DATA_HOME=" + data.string(),
                                      "CUEBENCH_KILL_AFTER_WRITES=" + std::to_string(n)});
            if (r.exitStatus == 0)
                break;
            ASSERT_EQ(r.exitStatus, 128 + SIGKILL) << r.errors;
            ++killed;
            if (card.contentHash() != original) {
                ++leftChanged;
                const ProcessResult undone = run({"undo", card.path(), "--yes"});
                ASSERT_EQ(undone.exitStatus, 0) << undone.errors;
            }
            ASSERT_EQ(card.contentHash(), original);
            ok({"check", card.path()});
        }
        EXPECT_GT(killed, 3);
        EXPECT_GT(leftChanged, 0);
        ok({"undo", card.path()});
        EXPECT_EQ(card.contentHash(), original);
    }
}

} // namespace
