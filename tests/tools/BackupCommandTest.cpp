// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card backup, backup --verify and restore, run as a user runs them.
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "DiskIO/system/ChildProcess.h"
#include "backup/Sha256.h"
#include "tests/DiskIO/CardImage.h"
#include "tests/DiskIO/LoopDevice.h"
#include "tests/backup/CraftedBackup.h"
#include "tests/backup/RecordedCard.h"
#include "tests/tools/RunTool.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Runs the card tool as a child process on card images and judges it by exit status, by what it
// prints and by the bytes left on the cards. The usual path is to make a good backup first, then
// to verify it, restore it or spoil a copy of it, and to compare content hashes or run a further
// --verify. Outside programs such as sox and tar go through run(), which matters only when they
// fail; the tool's own results are checked in the tests. Spoiled backups are built from a good one
// or from crafted pieces, so that each case has one known reason to be refused.
class BackupCommand : public ToolTest {
  protected:
    // ASSERT_EQ returns from this helper alone: a failing program marks the test as failed, but
    // the calling test goes on with its next line.
    static void run(const std::string& program, const std::vector<std::string>& args) {
        const ProcessResult r = runProgram(program, args);
        ASSERT_EQ(r.exitStatus, 0) << program << " " << r.output;
    }
};

// Loops imported by real sox, backed up, unpacked by tar, restored onto a fresh card.
TEST_F(BackupCommand, RoundTripOfImportedLoops) {
    const std::string source = file("source.img");
    const std::string target = file("target.img");
    const std::string backup = file("pedal.tar.zst");
    const std::string wav = file("tone.wav");
    for (const std::string& image : {source, target})
        ASSERT_EQ(
            runCardTool({"create", image, "--size", "1073741824", "--presets", "2"}).exitStatus, 0);
    // Two sine tones, one for each channel, for 1.5 seconds at 48000 Hz, which makes 72000 frames.
    // -R keeps sox's random numbers the same from run to run.
    run("sox", {"-R", "-n", "-r", "48000", "-c", "2", "-b", "24", wav, "synth", "1.5", "sine",
                "440", "sine", "660"});
    // The same number serves as preset and as loop, so the audio goes to preset 1 loop 1 and
    // preset 2 loop 2. The archive listing and the export below count on these places.
    for (const char* preset : {"1", "2"}) {
        const ProcessResult imported = runCardTool({"import", source, preset, preset, wav});
        ASSERT_EQ(imported.exitStatus, 0) << imported.errors;
    }

    const ProcessResult saved = runCardTool({"backup", source, backup});
    ASSERT_EQ(saved.exitStatus, 0) << saved.errors;
    EXPECT_NE(saved.output.find("2 presets and the blank canvas, 2 audio layers"),
              std::string::npos)
        << saved.output;

    // The order is part of the check, not just the names: the manifest comes first and the sums
    // last. There are three headers for two presets because the blank canvas has one too, but no
    // audio layer.
    const ProcessResult listed = runProgram("tar", {"-tf", backup});
    EXPECT_EQ(listed.output, "manifest.json\nsuperblock.bin\nslot-table.bin\n"
                             "preset-00/header.bin\npreset-01/header.bin\n"
                             "preset-01/loop-1-layer-1.be32\npreset-02/header.bin\n"
                             "preset-02/loop-2-layer-1.be32\nSHA256SUMS\n");
    const std::string unpacked = file("unpacked");
    fs::create_directories(unpacked);
    run("tar", {"-xf", backup, "-C", unpacked});
    // The sums name their files relative to the archive's root, hence the cd. The folder is passed
    // as $1 (the second "sh" becomes $0), so its path needs no quoting inside the script.
    const ProcessResult sums =
        runProgram("sh", {"-c", "cd \"$1\" && sha256sum --quiet -c SHA256SUMS", "sh", unpacked});
    EXPECT_EQ(sums.exitStatus, 0) << sums.output;

    expectRefused({{"restore", backup, target}, 1, "add --yes"});

    const ProcessResult restored = runCardTool({"restore", target, backup, "--yes"});
    ASSERT_EQ(restored.exitStatus, 0) << restored.errors;
    EXPECT_EQ(restored.output, "verified\n");
    const ProcessResult verified = runCardTool({"backup", "--verify", target, backup});
    EXPECT_EQ(verified.exitStatus, 0) << verified.errors;
    EXPECT_NE(verified.output.find("equals the backup"), std::string::npos);
    // The loop goes out through the tool from both cards, so equal hashes show that the restored
    // card can be read as a looper and gives the same audio, not merely that bytes were copied.
    for (const std::string& image : {source, target})
        ASSERT_EQ(runCardTool({"export", image, "2", "2", image + ".wav"}).exitStatus, 0);
    EXPECT_EQ(CardImage::contentHashOf(source + ".wav"), CardImage::contentHashOf(target + ".wav"));
}

// On a terminal the user is asked, and only "yes" restores.
TEST_F(BackupCommand, AsksOnTheTerminal) {
    RecordedCard source;
    CardImage target(RecordedCard::BYTES, RecordedCard::PRESETS);
    const std::string backup = file("card.tar.zst");
    ASSERT_EQ(runCardTool({"backup", source.path(), backup}).exitStatus, 0);
    // Gives the tool's own exit status: -e makes script return the status of the command it ran,
    // and a pipeline's status is that of its last command. The typescript goes to /dev/null, as
    // the terminal's text is also on script's output.
    auto answer = [&](const std::string& reply) {
        // script gives the tool a terminal and types the reply into it.
        return runProgram("sh",
                          {"-c", "printf '%s\\n' \"$1\" | script -qec \"$2\" /dev/null", "sh",
                           reply, cardToolPath() + " restore " + backup + " " + target.path()});
    };
    // Taken before the first answer, so that the hash after "no" shows the refusal left the card
    // as it was. The "yes" run comes second because it changes the same card.
    const std::string before = target.contentHash();
    const ProcessResult declined = answer("no");
    EXPECT_NE(declined.exitStatus, 0);
    EXPECT_NE(declined.output.find("Type yes to go on"), std::string::npos) << declined.output;
    EXPECT_NE(declined.output.find("Nothing was restored"), std::string::npos) << declined.output;
    EXPECT_EQ(target.contentHash(), before);
    const ProcessResult accepted = answer("yes");
    EXPECT_EQ(accepted.exitStatus, 0) << accepted.output;
    EXPECT_NE(accepted.output.find("verified"), std::string::npos) << accepted.output;
}

// Another backup copied over the file while the prompt waits (the same file rewritten) changes
// nothing: what is restored is the backup that was checked.
TEST_F(BackupCommand, ReplacingTheBackupAtThePromptChangesNothing) {
    RecordedCard source;
    const std::string backup = file("card.tar.zst");
    ASSERT_EQ(runCardTool({"backup", source.path(), backup}).exitStatus, 0);
    // A copy of the backup as it is when the tool checks it. The file under the first name is
    // overwritten later, so the final comparison needs this one.
    const std::string checked = file("checked.tar.zst");
    fs::copy_file(backup, checked);
    {
        // Just the extents with "layer" in their name get new words; the tables and headers stay.
        // The second backup is therefore a valid one that differs in its audio, and a tool that
        // took it up after the prompt would fail on the content, not on the format.
        RecordedCard changed;
        for (const auto& e : changed.meaningful())
            if (e.what.find("layer") != std::string::npos)
                changed.writeSectors(e.firstSector, randomWords(e.sectors, 99));
        ASSERT_EQ(runCardTool({"backup", changed.path(), file("other.tar.zst")}).exitStatus, 0);
    }
    // The shell script runs the restore in the background and opens the fifo on descriptor 3,
    // which keeps the tool's input open while it waits. It looks for the prompt in prompt.log up
    // to 600 times with pauses of 0.05 s, about 30 seconds, and script's -f flushes the log so
    // that the prompt can be seen there. cp rewrites the existing file in place, and yes is sent
    // only if cp succeeded. The status handed back is that of the restore.
    CardImage target(RecordedCard::BYTES, RecordedCard::PRESETS);
    // script gives the tool a terminal; the answer is typed once the prompt is on it and the
    // file has been rewritten.
    const ProcessResult r = runProgram(
        "sh",
        {"-c",
         "cd \"$1\" && mkfifo answer || exit 9; "
         "script -qfec \"$2 restore card.tar.zst $3\" prompt.log <answer >/dev/null & "
         "exec 3>answer; "
         "for i in $(seq 600); do grep -q 'Type yes' prompt.log 2>/dev/null && break; "
         "sleep 0.05; done; "
         "cp other.tar.zst card.tar.zst && echo yes >&3; wait $!; s=$?; cat prompt.log; exit $s",
         "sh", dir.string(), cardToolPath(), target.path()});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_NE(r.output.find("verified"), std::string::npos) << r.output;
    // Compared with the copy made beforehand, since the original name now holds the other backup.
    // Had any layer come from the rewritten file, this would end with 1.
    const ProcessResult verified = runCardTool({"backup", "--verify", checked, target.path()});
    EXPECT_EQ(verified.exitStatus, 0) << verified.output << verified.errors;
}

// Changes a single bit of one layer on the card after the backup, then expects the tool to name
// that layer and nothing else.
TEST_F(BackupCommand, VerifyNamesWhatDiffers) {
    RecordedCard card;
    const std::string backup = file("card.tar.zst");
    ASSERT_EQ(runCardTool({"backup", card.path(), backup}).exitStatus, 0);
    const auto extents = card.meaningful();
    // The text must match the extent's name exactly; the tool's output is expected to use the same
    // words.
    const auto layer = *std::find_if(extents.begin(), extents.end(), [](const auto& e) {
        return e.what == "preset 2 loop 1 layer 1";
    });
    Bytes changed = card.readSectors(layer.firstSector, 1);
    // XOR with 1 changes the byte whatever it held, where storing a fixed value might leave it
    // equal. The whole sector is read and written back, so its other 511 bytes stay the same.
    changed[100] ^= 1;
    card.writeSectors(layer.firstSector, changed);
    const ProcessResult r = runCardTool({"backup", "--verify", backup, card.path()});
    EXPECT_EQ(r.exitStatus, 1);
    // Standard output carries just the list of differences, compared in full so that an extra line
    // would fail; the closing message goes to standard error.
    EXPECT_EQ(r.output, "preset 2 loop 1 layer 1 differs\n");
    EXPECT_NE(r.errors.find("differs from the backup"), std::string::npos) << r.errors;
}

// The backup goes to a new file put in place at the end: never over the card, a device or a
// folder, and an earlier backup is replaced only by a complete one.
TEST_F(BackupCommand, BackupWritesOnlyItsOwnFile) {
    RecordedCard card;
    // Plain text, not an archive: the later --verify can succeed only if the file was really
    // replaced by a new backup.
    const std::string earlier = file("earlier.tar.zst");
    { std::ofstream(earlier) << "an earlier backup"; }
    struct Case {
        const char* name;
        std::string card;
        std::string target;
        const char* message;
    };
    // --force is given in each of these cases, so a refusal cannot come from its absence: the flag
    // permits replacing an ordinary file and nothing more.
    for (const Case& c : {
             Case{"the card", card.path(), card.path(), "would overwrite the card"},
             Case{"a device", card.path(), "/dev/null", "it is not an ordinary file"},
             Case{"a folder", card.path(), dir.string(), "it is not an ordinary file"},
             Case{"an earlier backup from a missing card", file("missing.img"), earlier,
                  "No such file or directory"},
         }) {
        SCOPED_TRACE(c.name);
        expectRefused({{"backup", c.card, c.target, "--force"}, 1, c.message});
    }
    expectRefused({{"backup", card.path(), earlier}, 1, "exists (--force replaces it)"});
    ASSERT_EQ(runCardTool({"backup", card.path(), earlier, "--force"}).exitStatus, 0);
    EXPECT_EQ(runCardTool({"backup", "--verify", earlier, card.path()}).exitStatus, 0);
    // The one entry is earlier.tar.zst. A temporary file left behind by any of the runs above,
    // refused or not, would raise the count to two.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
        << "no partial file is left beside the backup";
}

TEST_F(BackupCommand, RefusalsLeaveTheCardUnchanged) {
    RecordedCard source;
    const std::string backup = file("good.tar.zst");
    ASSERT_EQ(runCardTool({"backup", source.path(), backup}).exitStatus, 0);
    const std::string flipped = file("flipped.tar.zst");
    fs::copy_file(backup, flipped);
    {
        // Opened for reading and writing without truncation, so the size stays the same. Reading
        // the middle byte moves the position on by one, so it is set back before the byte is
        // written again with one bit flipped.
        std::fstream f(flipped, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(static_cast<std::streamoff>(fs::file_size(flipped) / 2));
        const char c = static_cast<char>(f.get());
        f.seekp(static_cast<std::streamoff>(fs::file_size(flipped) / 2));
        f.put(static_cast<char>(c ^ 0x10));
    }
    const std::string truncated = file("truncated.tar.zst");
    fs::copy_file(backup, truncated);
    // Drops the last 700 bytes, so the compressed stream ends before its proper end.
    fs::resize_file(truncated, fs::file_size(backup) - 700);
    // Made with 4 where the cards restored to are made with PRESETS, so the backup itself is good
    // and the slot count is what does not fit: 4 against 5 in the message.
    CardImage other(RecordedCard::BYTES, 4);
    const std::string backupOfOther = file("other.tar.zst");
    ASSERT_EQ(runCardTool({"backup", other.path(), backupOfOther}).exitStatus, 0);
    CardImage notLooper(RecordedCard::BYTES, 0);
    // Clearing the first sector is enough for the tool to stop taking the image for a looper card.
    notLooper.writeSectors(0, Bytes(512, 0));

    CardImage fresh(RecordedCard::BYTES, RecordedCard::PRESETS);
    struct Case {
        const char* name;
        std::string backup;
        std::string card;
        std::string message;
    };
    for (const Case& c : {
             Case{"flipped byte", flipped, fresh.path(), "cannot be used"},
             Case{"truncated", truncated, fresh.path(), "cut short"},
             Case{"other geometry", backupOfOther, fresh.path(),
                  "has another slot layout than the backup: the backup lists 4 slots, the card 5"},
             Case{"not a looper card", backup, notLooper.path(), "is not a looper card"},
             Case{"missing backup", file("missing.tar.zst"), fresh.path(),
                  "No such file or directory"},
             Case{"missing card", backup, file("missing.img"), "No such file or directory"},
         }) {
        SCOPED_TRACE(c.name);
        // Standard output must stay empty, so a refused restore can never have printed "verified".
        // --yes is given throughout, which rules out a refusal for want of consent.
        EXPECT_EQ(expectRefused({{"restore", c.backup, c.card, "--yes"}, 1, c.message}).output, "");
    }
}

// Crafted backups are refused by restore (1) and by --verify (2: no comparison was made) in one
// short line before anything is written: a manifest nested 100000 deep (it overflowed the
// stack), a sparse member declaring a terabyte and more members than a card has (they were read
// in full before the manifest), a layer placed beyond its slot, numbers out of range or of
// another card, and a backup that leaves out a preset its slot table lists (it half-restored
// the card).
TEST_F(BackupCommand, CraftedBackupsAreRefusedBeforeAnyWrite) {
    RecordedCard source;
    const std::string good = file("good.tar.zst");
    ASSERT_EQ(runCardTool({"backup", source.path(), good}).exitStatus, 0);

    // The manifest and its sum, as a check that reaches the parse sees them.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The brackets balance, 100000 of each, so this is well-formed JSON and its depth is the
    // reason to refuse it. The line in the sums file is computed from this very text, so the
    // checksum does not fail first.
    const std::string nested = "{\"x\":" + deep + ",\"y\":1}";
    writePieces(file("nested.tar.zst"),
                {{MANIFEST_NAME, nested},
                 {SUMS_NAME, Sha256::of(asBytes(nested)) + "  " + MANIFEST_NAME + "\n"}});
    const fs::path big = file("sparse/preset-01/loop-1-layer-1.be32");
    fs::create_directories(big.parent_path());
    { std::ofstream(big) << "x"; }
    // Sets the length to 2^40 bytes with one byte written, which takes almost no room on disk.
    // tar's --sparse stores the hole as a description, so the archive stays small while its member
    // claims the full size.
    fs::resize_file(big, 1ull << 40);
    run("tar", {"--sparse", "--zstd", "-cf", file("sparse.tar.zst"), "-C", file("sparse"),
                "preset-01/loop-1-layer-1.be32"});
    fs::remove_all(file("sparse"));
    // Thousands of small members ahead of a good backup's pieces, its manifest last.
    std::vector<Piece> many;
    // 5000 members of 512 bytes. The good pieces follow without their first and last, which are
    // the manifest and the sums; these are then added at the end in that order, so a reader meets
    // all the small members before the manifest that could tell it they do not belong.
    for (int i = 0; i < 5000; ++i)
        many.push_back({"m" + std::to_string(i), std::string(512, 'x')});
    const std::vector<Piece> pieces = readPieces(good);
    many.insert(many.end(), pieces.begin() + 1, pieces.end() - 1);
    many.push_back(pieces.front());
    many.push_back(pieces.back());
    writePieces(file("many.tar.zst"), many);
    // Each layer of preset 1 claims one sector more than its whole slot holds, the smallest size
    // that cannot fit whatever the layer's place in the slot.
    rewriteManifest(good, file("beyond.tar.zst"), [](BackupManifest& m) {
        for (Member& x : m.members)
            if (x.kind == Member::Kind::Layer && x.preset == 1)
                x.sectors = m.geometry.slotEntries[1].sizeInMB * SECTORS_PER_MB + 1;
    });
    // A size of 1e300 sectors, the manifest's sum made to agree.
    std::vector<Piece> huge = readPieces(good);
    std::string& text = huge.front().content;
    // The old sum is taken before the text changes, because it is what must be found and replaced
    // in the sums file. text is a reference into the piece, so the edit below reaches the archive
    // that is written.
    const std::string sum = Sha256::of(asBytes(text));
    // 11 is the length of the key with its quotes, colon and space, so at is where the first
    // number begins. The replacement runs up to the next comma or line end: "sectors": 8, would
    // become "sectors": 1e300, and stay valid JSON.
    const std::size_t at = text.find("\"sectors\": ") + 11;
    text.replace(at, text.find_first_of(",\n", at) - at, "1e300");
    huge.back().content.replace(huge.back().content.find(sum), sum.size(),
                                Sha256::of(asBytes(text)));
    writePieces(file("huge.tar.zst"), huge);
    rewriteManifest(good, file("larger.tar.zst"),
                    [](BackupManifest& m) { m.geometry.cardBytes *= 2; });
    // Drops the header and any layers of preset 4 from the members while the geometry, with its
    // slot table, still lists that slot.
    rewriteManifest(good, file("lacking.tar.zst"), [](BackupManifest& m) {
        std::erase_if(m.members, [](const Member& x) { return x.preset == 4; });
    });

    CardImage target(RecordedCard::BYTES, RecordedCard::PRESETS);
    struct Case {
        const char* name;
        const char* backup;
        const char* message;
    };
    for (const Case& c : {
             Case{"manifest nested deep", "nested.tar.zst", "nests deeper than"},
             Case{"sparse terabyte", "sparse.tar.zst", "not an ordinary file"},
             Case{"many small members", "many.tar.zst", "more pieces than a card has"},
             Case{"layer beyond its slot", "beyond.tar.zst", "outside its slot"},
             Case{"size out of range", "huge.tar.zst", "not a whole number"},
             Case{"another card's size", "larger.tar.zst", "it is of a card of"},
             Case{"preset left out", "lacking.tar.zst", "it holds no header for it"},
         }) {
        SCOPED_TRACE(c.name);
        // Both commands must give the same reason and differ in status alone. The one target
        // serves all the cases.
        for (const Refusal& refusal : {
                 Refusal{{"restore", file(c.backup), target.path(), "--yes"}, 1, c.message},
                 Refusal{{"backup", "--verify", file(c.backup), target.path()}, 2, c.message},
             }) {
            SCOPED_TRACE(refusal.args[0]);
            // Under 300 characters, so the message cannot repeat the nested manifest or list
            // thousands of members.
            EXPECT_LT(expectRefused(refusal).errors.size(), 300u);
        }
    }
}

// "verified" means the card returned the bytes: the read-back after a restore onto a loop device
// reaches the device (its read count grows by at least what was restored), not the page cache.
TEST_F(BackupCommand, RestoreReadsBackFromTheDevice) {
    RecordedCard source;
    const std::string backup = file("card.tar.zst");
    ASSERT_EQ(runCardTool({"backup", source.path(), backup}).exitStatus, 0);
    CardImage target(RecordedCard::BYTES, RecordedCard::PRESETS);
    LoopDevice loop(target.path());
    if (!loop.ok())
        GTEST_SKIP() << "no loop device here";
    // The kernel's stat line for a block device starts with reads completed, reads merged and
    // sectors read, in units of 512 bytes; the third number is the one wanted. If the file cannot
    // be read the result is 0 both times, and the test fails rather than passes.
    const auto sectorsRead = [&] {
        std::ifstream stat("/sys/block/" + loop.name + "/stat");
        std::uint64_t reads = 0, merged = 0, sectors = 0;
        stat >> reads >> merged >> sectors;
        return sectors;
    };
    // The sum of all the extents the recorded card is known to hold, as the least that a full
    // read-back must fetch.
    std::uint64_t restored = 0;
    for (const auto& e : source.meaningful())
        restored += e.sectors;
    const std::uint64_t before = sectorsRead();
    const ProcessResult r = runCardTool({"restore", backup, loop.path(), "--yes"});
    ASSERT_EQ(r.exitStatus, 0) << r.errors;
    EXPECT_EQ(r.output, "verified\n");
    // At least, not exactly: whatever else is read from the device during the run is counted too.
    // Reads answered by the page cache would not raise the counter.
    EXPECT_GE(sectorsRead() - before, restored);
}

// One table of exit statuses for every command: 1 refused or different, 2 usage or trouble that
// prevented a comparison, 3 finished with something left out (said in the last line).
TEST_F(BackupCommand, ExitStatusesFollowTheTable) {
    RecordedCard card;
    const std::string backup = file("card.tar.zst");
    ASSERT_EQ(runCardTool({"backup", card.path(), backup}).exitStatus, 0);
    RecordedCard misplaced;
    {
        // Gives preset 1 a header that names preset 2's first sector as its own address, and
        // writes it where preset 1's header belongs, so that header no longer agrees with its
        // place. The block ends the looper before the tool opens the image.
        auto looper = misplaced.openLooper();
        NamedItems header = looper->getSlotHeader(1);
        header["ThisAddress"] = looper->getSlotHeaderSizeAndAddress(2)["FirstSector"].toInt();
        misplaced.writeSectors(looper->getSlotHeaderSizeAndAddress(1)["FirstSector"].toInt(),
                               DiskSectorLayout::convertSlotHeaderToData(header));
    }
    struct Case {
        const char* name;
        Refusal refusal;
    };
    for (const Case& c : {
             Case{"verify without the backup",
                  {{"backup", "--verify", file("missing.tar.zst"), card.path()},
                   2,
                   "No such file or directory"}},
             Case{"verify without the card",
                  {{"backup", "--verify", backup, file("missing.img")},
                   2,
                   "No such file or directory"}},
             Case{"negative slot", {{"restore", backup, card.path(), "--slot", "-1"}, 2, "-1"}},
         }) {
        SCOPED_TRACE(c.name);
        const ProcessResult r = expectRefused(c.refusal);
        // The largest double is about 1.8e+308; a range message for --slot should not show such a
        // limit to the user.
        EXPECT_EQ(r.errors.find("e+308"), std::string::npos) << r.errors;
    }
    const ProcessResult partial =
        runCardTool({"backup", misplaced.path(), file("partial.tar.zst")});
    EXPECT_EQ(partial.exitStatus, 3) << partial.errors;
    // Cuts the line ends off the tail, so that the text after the last remaining one is the final
    // line: "a\nb\n" becomes "a\nb", which gives "b". The warning has to be there, not just
    // somewhere in the output.
    const std::string errors = partial.errors.substr(0, partial.errors.find_last_not_of('\n') + 1);
    EXPECT_NE(errors.substr(errors.find_last_of('\n') + 1).find("leaves out the audio of 1 slot"),
              std::string::npos)
        << partial.errors;
    EXPECT_EQ(
        runCardTool({"backup", "--verify", file("partial.tar.zst"), misplaced.path()}).exitStatus,
        0)
        << "what was kept is a valid backup";
    // Each write to /dev/full fails for lack of space. Only the tool's standard output goes there,
    // so its complaint still arrives, and a command whose result was lost must not end with 0.
    const ProcessResult full =
        runProgram("sh", {"-c", "\"$1\" info \"$2\" >/dev/full", "sh", cardToolPath(), card.path()},
                   ProcessOptions{true, {}});
    EXPECT_EQ(full.exitStatus, 1);
    EXPECT_NE((full.output + full.errors).find("No space left on device"), std::string::npos)
        << full.output << full.errors;
}

// Another card image (or a copy of this card) at FILE is never replaced, --force or not, nor
// through a link; any other file only with --force.
TEST_F(BackupCommand, NeverReplacesACardImage) {
    RecordedCard card;
    CardImage other(128ull << 20, 2);
    // The link's target is an image of another card, so the check has to look at what the link
    // leads to and not at the name given.
    fs::create_symlink(other.path(), file("link.img"));
    fs::copy_file(card.path(), file("copy.img"));
    // Three files, each without and with --force, make six runs. The message is the same in all of
    // them: without the flag too, the reason given is the card and not merely that the file
    // exists.
    for (const std::string& target : {other.path(), file("link.img"), file("copy.img")})
        for (const bool force : {false, true}) {
            SCOPED_TRACE(target + (force ? " --force" : ""));
            std::vector<std::string> args{"backup", card.path(), target};
            if (force)
                args.push_back("--force");
            expectRefused({args, 1, "it holds a looper card"});
        }
    // The same rule holds for --raw, even with --force.
    const ProcessResult raw =
        runCardTool({"backup", "--raw", card.path(), other.path(), "--force"});
    EXPECT_EQ(raw.exitStatus, 1);
    EXPECT_NE(raw.errors.find("it holds a looper card"), std::string::npos) << raw.errors;
}

// A backup replaces a file as export does: its mode kept, a link followed and left in place.
TEST_F(BackupCommand, ReplacingKeepsModesAndLinks) {
    RecordedCard card;
    const std::string secret = file("secret.tar.zst");
    { std::ofstream(secret) << "old"; }
    // Mode 0600, narrower than what a new file commonly gets, so a replacement that did not carry
    // the mode over would show.
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(runCardTool({"backup", card.path(), secret, "--force"}).exitStatus, 0);
    EXPECT_EQ(fs::status(secret).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(file("real"));
    { std::ofstream(file("real/target.tar.zst")) << "old"; }
    // The target is relative, so it is resolved from the folder the link is in. The check further
    // down goes by the real path and so proves that the file behind the link was written.
    fs::create_symlink("real/target.tar.zst", file("link.tar.zst"));
    ASSERT_EQ(runCardTool({"backup", card.path(), file("link.tar.zst"), "--force"}).exitStatus, 0);
    EXPECT_TRUE(fs::is_symlink(file("link.tar.zst")));
    EXPECT_EQ(
        runCardTool({"backup", "--verify", file("real/target.tar.zst"), card.path()}).exitStatus,
        0);
    // One entry in the real folder: the new file took the old one's place and left no temporary
    // file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(file("real")), fs::directory_iterator()), 1);
}

// Card first, as in every command; the order of earlier versions (the backup first) is still
// taken, and a card that is not there is never mistaken for the backup.
TEST_F(BackupCommand, CardFirstAndTheOlderOrderToo) {
    CardImage card(1ull << 30, 3), other(1ull << 30, 3);
    const std::string backup = file("pedal.tar.zst");
    ASSERT_EQ(runCardTool({"backup", card.path(), backup}).exitStatus, 0);
    // Both cards are made alike; the new title makes this one differ from the backup, as the
    // "another card" case needs.
    ASSERT_EQ(runCardTool({"title", other.path(), "1", "Changed"}).exitStatus, 0);
    const std::string otherBefore = other.contentHash();
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string said;
    };
    // The order matters because the cases share one card. Both successful restores put back the
    // backup that was made from it, so it still equals the backup for whatever comes after. Where
    // the expected text is empty, any output matches and the status alone decides.
    const Case cases[] = {
        {"verify, card first", {"backup", "--verify", card.path(), backup}, 0, "equals the backup"},
        {"verify, backup first",
         {"backup", "--verify", backup, card.path()},
         0,
         "equals the backup"},
        {"verify, another card", {"backup", "--verify", other.path(), backup}, 1, "differs"},
        {"verify, a missing card", {"backup", "--verify", backup, file("gone.img")}, 2, "gone.img"},
        {"restore, card first", {"restore", card.path(), backup, "--yes"}, 0, "verified"},
        {"restore, backup first", {"restore", backup, card.path(), "--yes"}, 0, "verified"},
        {"restore, two cards", {"restore", card.path(), other.path(), "--yes"}, 1, ""},
        {"restore, two backups", {"restore", backup, backup, "--yes"}, 1, ""},
    };
    for (const Case& c : cases) {
        const ProcessResult r = runCardTool(c.arguments);
        EXPECT_EQ(r.exitStatus, c.status) << c.name << ": " << r.errors;
        EXPECT_NE((r.output + r.errors).find(c.said), std::string::npos) << c.name;
    }
    EXPECT_EQ(other.contentHash(), otherBefore) << "a card named as the backup is only read";
    // After the two restores and the two refused ones, the card must still hold what was backed up
    // at the start.
    EXPECT_EQ(runCardTool({"backup", "--verify", card.path(), backup}).exitStatus, 0);
}

} // namespace
