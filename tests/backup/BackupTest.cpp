// SPDX-License-Identifier: GPL-3.0-or-later
// Backing a recorded card up and restoring it, through the library as the editor would use it.
#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "DiskIO/system/ChildProcess.h"
#include "DiskIO/system/Diagnostics.h"
#include "backup/BackupArchive.h"
#include "backup/CardBackup.h"
#include "tests/DiskIO/FaultyDisk.h"
#include "tests/backup/CraftedBackup.h"
#include "tests/backup/RecordedCard.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Takes a recorded card through backup, check, restore and comparison, and then through the ways
// each stage must refuse. The suite builds one source card and one backup file and shares them, so
// tests leave both as they are and work on fresh card images or on copies of the file. A restore
// has a fixed order: checkBackup yields a checked private copy, checkTarget holds the card's
// layout against it, and only then does restoreBackup write. compareCard reads the card back and
// lists what differs. Refusal tests hash the whole image before and after to show that nothing was
// written.
class Backup : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        Diagnostics::setStream(nullptr);
        source = new RecordedCard;
        file = new std::string(source->path() + ".tar.zst");
        auto card = source->openLooper();
        Progress quiet;
        writeBackup(*card, *file, "test", quiet);
    }
    static void TearDownTestSuite() {
        fs::remove(*file);
        delete file;
        delete source;
    }
    // Each call reads and checks the shared file anew and returns a separate CheckedBackup, so a
    // test that spoils its copy does not affect the others.
    static CheckedBackup checked() {
        Progress quiet;
        return checkBackup(*file, quiet);
    }
    // Runs isFormatted() before handing the card out, as restoreThrough also does ahead of
    // checkTarget. The expectation is not fatal, so the caller gets the card even when it fails.
    static std::unique_ptr<LooperDisk> validated(const CardImage& image) {
        auto card = image.openLooper();
        EXPECT_TRUE(card->isFormatted());
        return card;
    }
    // checkTarget must come before restoreBackup: it can refuse the card while that is still
    // untouched. The default scope takes the whole backup, and RestoreScope{2} takes preset 2
    // alone.
    static void restore(LooperDisk& card, RestoreScope scope = {}) {
        Progress quiet;
        const CheckedBackup backup = checked();
        checkTarget(card, backup, scope);
        restoreBackup(card, backup, scope, quiet);
    }
    // An empty list means the card matches the backup within the scope; otherwise there is one
    // line for each piece that differs.
    static std::vector<std::string> differences(LooperDisk& card, RestoreScope scope = {}) {
        Progress quiet;
        return compareCard(card, checked(), scope, quiet);
    }

    static RecordedCard* source;
    static std::string* file;
};
RecordedCard* Backup::source = nullptr;
std::string* Backup::file = nullptr;

TEST_F(Backup, HoldsEveryBlockAndOnlyTheRecordedLayers) {
    std::vector<std::string> names;
    for (const Member& m : checked().manifest.members)
        names.push_back(m.name());
    // Preset 3 was erased and loop 2 of preset 2 never overdubbed: none of that is stored.
    const std::vector<std::string> expected{
        "superblock.bin",
        "slot-table.bin",
        "preset-00/header.bin",
        "preset-01/header.bin",
        "preset-01/loop-1-layer-1.be32",
        "preset-02/header.bin",
        "preset-02/loop-1-layer-1.be32",
        "preset-02/loop-1-layer-2.be32",
        "preset-02/loop-1-layer-3.be32",
        "preset-02/loop-2-layer-1.be32",
        "preset-03/header.bin",
        "preset-04/header.bin",
        "preset-04/loop-2-layer-1.be32",
        "preset-04/loop-2-layer-2.be32",
        "preset-04/loop-2-layer-3.be32",
    };
    EXPECT_EQ(names, expected);
    const CheckedBackup backup = checked();
    EXPECT_EQ(backup.manifest.geometry.cardBytes, RecordedCard::BYTES);
    EXPECT_EQ(backup.manifest.geometry.slotEntries.size(), 5u);
    // 1000 words of 4 bytes are 4000 bytes, or 7.8 sectors of 512, so 8 sectors are stored. Index
    // 4 is the first layer of preset 1 and index 7 the second layer of preset 2, which ties both
    // checks to the order of the names above.
    EXPECT_EQ(backup.manifest.members[4].sectors, 8u) << "1000 words end inside sector 8";
    EXPECT_TRUE(backup.manifest.members[7].base) << "loop 1 of preset 2 has its base in layer 2";
}

TEST_F(Backup, RestoresEveryMeaningfulByteOntoAFreshCard) {
    CardImage target(RecordedCard::BYTES, RecordedCard::PRESETS);
    auto card = validated(target);
    // A fresh card has to differ first, or the empty list at the end would prove nothing about the
    // restore.
    EXPECT_FALSE(differences(*card).empty());
    restore(*card);
    // Compares raw sectors without going through compareCard, so a mistake shared by restore and
    // comparison would still show. Only the extents that hold recorded data or structures are
    // compared.
    for (const RecordedCard::Extent& e : source->meaningful())
        EXPECT_EQ(target.readSectors(e.firstSector, e.sectors),
                  source->readSectors(e.firstSector, e.sectors))
            << e.what;
    EXPECT_EQ(differences(*card), std::vector<std::string>{});
}

TEST_F(Backup, OnePresetAloneLeavesTheOthersAlone) {
    CardImage target(RecordedCard::BYTES, RecordedCard::PRESETS);
    auto card = validated(target);
    const Bytes superBlock = target.readSectors(0, 1);
    // These 8 sectors are the extent of preset 1's one stored layer, the place where a restore
    // that ignored its scope would write.
    const Bytes preset1 = target.readSectors(card->getLayerStartAddresses(1)[0].firstSector, 8);
    restore(*card, RestoreScope{2});
    EXPECT_EQ(differences(*card, RestoreScope{2}), std::vector<std::string>{});
    EXPECT_EQ(target.readSectors(0, 1), superBlock);
    EXPECT_EQ(target.readSectors(card->getLayerStartAddresses(1)[0].firstSector, 8), preset1);
    // Compared in full, the card still differs in every restored piece outside preset 2. The slot
    // table is not in the list because both cards were formatted with the same size and number of
    // presets, so their tables agree already.
    const std::vector<std::string> rest = differences(*card);
    EXPECT_EQ(rest,
              (std::vector<std::string>{
                  "superblock differs", "preset 0 header differs", "preset 1 header differs",
                  "preset 1 loop 1 layer 1 (base) differs", "preset 3 header differs",
                  "preset 4 header differs", "preset 4 loop 2 layer 1 differs",
                  "preset 4 loop 2 layer 2 differs", "preset 4 loop 2 layer 3 (base) differs"}));
}

// A header that names another slot would place its audio in a neighbour: its bytes are kept,
// its audio is left out with a warning.
TEST_F(Backup, LeavesOutAudioThatAHeaderMisplaces) {
    // This test rewrites a header, so it records a card of its own and leaves the shared source
    // alone.
    RecordedCard card;
    auto looper = validated(card);
    NamedItems header = looper->getSlotHeader(1);
    // Slot 1's header now claims the first sector of slot 2, while the slot table still gives the
    // right place. The backup has to notice that the two disagree.
    header["ThisAddress"] = looper->getSlotHeaderSizeAndAddress(2)["FirstSector"].toInt();
    card.writeSectors(looper->getSlotHeaderSizeAndAddress(1)["FirstSector"].toInt(),
                      DiskSectorLayout::convertSlotHeaderToData(header));
    const std::string misplaced = card.path() + ".tar.zst";
    Progress quiet;
    const BackupResult result = writeBackup(*looper, misplaced, "test", quiet);
    // Removed before the first assertion, since a fatal one would return and leave the file
    // behind. The checks need only the result in memory.
    fs::remove(misplaced);
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_NE(result.warnings[0].find("Slot 1: its header names sector"), std::string::npos)
        << result.warnings[0];
    for (const Member& m : result.manifest.members)
        EXPECT_FALSE(m.preset == 1 && m.kind == Member::Kind::Layer) << m.name();
    // Preset 1 has a single stored layer, so exactly one member goes missing and its header
    // remains.
    EXPECT_EQ(result.manifest.members.size(), checked().manifest.members.size() - 1);
}

TEST_F(Backup, RefusesACardOfAnotherLayout) {
    struct Case {
        const char* name;
        std::uint64_t bytes;
        int presets;
        RestoreScope scope;
        const char* reason;
    };
    // The first and third cases use the same four-slot card but expect different reasons: a full
    // restore compares the slot counts, while a restore of one preset asks whether that preset
    // exists. Slots count from 0, so preset 4 is the first one beyond a card of four and preset 5
    // the first beyond a backup of five.
    for (const Case& c : {
             Case{"fewer presets",
                  RecordedCard::BYTES,
                  4,
                  {},
                  "the backup lists 5 slots, the card 4"},
             Case{"larger card",
                  2 * RecordedCard::BYTES,
                  5,
                  {},
                  "slot 0 is 396 MB at sector 2048 in the backup, 806 MB at sector 2048 on the "
                  "card"},
             Case{"preset the card lacks", RecordedCard::BYTES, 4, RestoreScope{4},
                  "the card has no preset 4"},
             Case{"preset the backup lacks", RecordedCard::BYTES, 5, RestoreScope{5},
                  "the backup holds no preset 5"},
         }) {
        CardImage target(c.bytes, c.presets);
        auto card = validated(target);
        const std::string before = target.contentHash();
        try {
            restore(*card, c.scope);
            ADD_FAILURE() << c.name << ": restored";
        } catch (const BackupError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
                << c.name << ": " << e.what();
        }
        // Checked after the catch block, so it also covers a restore that wrongly went through.
        EXPECT_EQ(target.contentHash(), before) << c.name;
    }
}

// A failure at any point of the restore (card pulled, program killed) leaves a card that
// validates with every header whole, and restoring again completes it.
TEST_F(Backup, AnInterruptedRestoreIsFinishedByTheNextOne) {
    const CheckedBackup backup = checked();
    Progress quiet;
    // Faults are armed only after validation and checkTarget, so operation 0 is the first one of
    // the restore itself. The inner disk is declared before the card because FaultyDisk refers to
    // it and must be destroyed first.
    auto restoreThrough = [&](CardImage& target, Faults& faults) {
        auto inner = target.openDisk();
        LooperDisk card(std::make_unique<FaultyDisk>(*inner, faults));
        EXPECT_TRUE(card.isFormatted());
        checkTarget(card, backup, {});
        faults.armed = true;
        restoreBackup(card, backup, {}, quiet);
    };
    // A first pass without a failure counts the restore's disk operations, which gives the loop
    // below its range.
    Faults counted;
    {
        CardImage target(RecordedCard::BYTES, RecordedCard::PRESETS);
        restoreThrough(target, counted);
    }
    // The sum is 14 + 5 + 1 + 1. The 14 writes are the superblock, 5 headers and 8 layers, which
    // with the slot table make the 15 members of the backup. A change to the restore's sequence of
    // operations alters this number and must be matched here.
    ASSERT_EQ(counted.count, 21) << "14 layer and block writes, a read of the slot table "
                                    "before each of the 5 headers, the slot table, one flush";
    // Breaks the restore at each of its operations in turn, 0 to 20, with a new card each time so
    // that no round profits from an earlier one.
    for (int failAt = 0; failAt < counted.count; ++failAt) {
        SCOPED_TRACE("failing operation " + std::to_string(failAt));
        CardImage target(RecordedCard::BYTES, RecordedCard::PRESETS);
        Faults faults;
        faults.failAt = failAt;
        EXPECT_THROW(restoreThrough(target, faults), DiskIOError);
        // Opens the same image again without the faulty disk, as a user would after plugging the
        // card back in.
        auto card = validated(target);
        for (int preset = 0; preset < RecordedCard::PRESETS; ++preset) {
            const Bytes header = target.readSectors(
                card->getSlotHeaderSizeAndAddress(preset)["FirstSector"].toInt(), 1);
            // The checksum sits big-endian in the last 4 bytes of the 512-byte header and covers
            // the 508 before it: bytes 01 02 03 04 read as 0x01020304. A half-written header would
            // not match its own sum.
            const std::uint32_t stored =
                (header[508] << 24) | (header[509] << 16) | (header[510] << 8) | header[511];
            EXPECT_EQ(DiskSectorLayout::calcChecksum(ByteView(header).first(508)), stored)
                << "preset " << preset;
        }
        restore(*card);
        EXPECT_EQ(differences(*card), std::vector<std::string>{});
    }
}

// A manifest crafted to exhaust the parser (nesting 100000 deep) or to flood the terminal (a
// value of 100 KB) is refused in one short line.
TEST(Manifest, CraftedTextIsRefusedInOneShortLine) {
    // 100000 opening brackets and as many closing ones form balanced text, so the depth is what
    // gets it refused.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string huge(100000, 'A');
    struct Case {
        const char* name;
        std::string json;
        const char* reason;
    };
    // The nesting is tried both below a key and as the entire document, since either could reach a
    // recursive parser. The two long values show that an error does not quote its input at full
    // length.
    for (const Case& c : {
             Case{"nested value", "{\"x\":" + deep + ",\"y\":1}", "nests deeper than"},
             Case{"nested document", deep, "nests deeper than"},
             Case{"long version",
                  "{\"format\":\"cuebench-card backup\",\"formatVersion\":\"" + huge + "\"}",
                  "is not understood"},
             Case{"long token", "{\"format\":" + huge + "}", "manifest is damaged"},
         }) {
        SCOPED_TRACE(c.name);
        try {
            parseManifest(c.json);
            ADD_FAILURE() << "parsed";
        } catch (const BackupError& e) {
            const std::string what = e.what();
            // Cuts the text shown on failure to 300 characters, so a test that fails does not
            // itself flood the terminal.
            EXPECT_NE(what.find(c.reason), std::string::npos) << what.substr(0, 300);
            EXPECT_LT(what.size(), 300u);
            EXPECT_EQ(what.find('\n'), std::string::npos);
        }
    }
}

// A backup whose members, manifest and sums agree but which leaves out a preset its slot table
// lists would half-restore the card: it is refused before the first write.
TEST_F(Backup, APresetTheSlotTableListsMustBeThere) {
    struct Case {
        const char* name;
        int preset;
        const char* reason;
    };
    // The reason depends on where the gap lies: without the last preset the complaint is about a
    // missing header, while a gap at the start or in the middle makes the backup unusable.
    for (const Case& c :
         {Case{"last preset", 4, "it holds no header for it"},
          Case{"middle preset", 2, "cannot be used"}, Case{"blank canvas", 0, "cannot be used"}}) {
        SCOPED_TRACE(c.name);
        const std::string crafted = *file + ".crafted";
        rewriteManifest(*file, crafted, [&](BackupManifest& m) {
            std::erase_if(m.members, [&](const Member& x) { return x.preset == c.preset; });
        });
        CardImage target(RecordedCard::BYTES, RecordedCard::PRESETS);
        auto card = validated(target);
        const std::string before = target.contentHash();
        Progress quiet;
        // The refusal may come from the check, from checkTarget or from the restore; the test asks
        // only that one of them throws before the card changes.
        try {
            const CheckedBackup backup = checkBackup(crafted, quiet);
            checkTarget(*card, backup, {});
            restoreBackup(*card, backup, {}, quiet);
            ADD_FAILURE() << "restored";
        } catch (const BackupError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        EXPECT_EQ(target.contentHash(), before);
        fs::remove(crafted);
    }
}

// The file may be rewritten between the check and the restore (another backup copied over it
// at the confirmation prompt): what is restored is what was checked.
TEST_F(Backup, RestoresWhatWasCheckedWhateverBecomesOfTheFile) {
    const std::string mine = *file + ".mine";
    const std::string other = *file + ".other";
    fs::copy_file(*file, mine, fs::copy_options::overwrite_existing);
    {
        RecordedCard changed;
        const auto extents = changed.meaningful();
        // Only layer sectors are overwritten, so the second backup describes a card of the same
        // layout with different audio. Nothing but the audio can then reveal which backup was
        // restored.
        for (const auto& e : extents)
            if (e.what.find("layer") != std::string::npos)
                changed.writeSectors(e.firstSector, randomWords(e.sectors, 99));
        Progress quiet;
        writeBackup(*changed.openLooper(), other, "test", quiet);
    }
    Progress quiet;
    // The check has to precede the overwrite: from here on the backup must rely on its own copy.
    const CheckedBackup backup = checkBackup(mine, quiet);
    std::ifstream in(other, std::ios::binary);
    const std::string replacement(std::istreambuf_iterator<char>(in), {});
    // Truncating and rewriting keeps the same file instead of swapping in a new one, so even a
    // descriptor still open on it would see the other backup. The temporary stream closes at the
    // end of the statement, which puts all bytes in place before the restore.
    std::ofstream(mine, std::ios::binary | std::ios::trunc) << replacement; // the same file
    fs::remove(other);

    CardImage target(RecordedCard::BYTES, RecordedCard::PRESETS);
    auto card = validated(target);
    checkTarget(*card, backup, {});
    restoreBackup(*card, backup, {}, quiet);
    // The comparison is with the shared source, whose audio went into the file that was checked,
    // and not with the replacement.
    for (const RecordedCard::Extent& e : source->meaningful())
        EXPECT_EQ(target.readSectors(e.firstSector, e.sectors),
                  source->readSectors(e.firstSector, e.sectors))
            << e.what;
    fs::remove(mine);
}

// The private copy is not hashed again while it is restored: should it change after the check
// all the same (a failing temporary disk), the restore stops or the read-back tells; the card
// never verifies as the backup.
TEST_F(Backup, APrivateCopyDamagedAfterTheCheckNeverVerifies) {
    Progress quiet;
    const CheckedBackup backup = checked();
    const int fd = backup.copy->fd();
    const off_t size = ::lseek(fd, 0, SEEK_END);
    // Makes sure that 64 bytes at the middle of the copy fall inside it, so the write damages
    // existing data and does not extend the file.
    ASSERT_GT(size, 4096);
    const std::string damage(64, '\x55');
    // pwrite takes its own offset and leaves the descriptor's position where lseek put it, at the
    // end of the file.
    ASSERT_EQ(::pwrite(fd, damage.data(), damage.size(), size / 2), 64);

    CardImage target(RecordedCard::BYTES, RecordedCard::PRESETS);
    auto card = validated(target);
    checkTarget(*card, backup, {});
    // Both outcomes are accepted: the restore may throw on the damaged bytes or run to its end.
    // The comparison after it decides the test in either case.
    try {
        restoreBackup(*card, backup, {}, quiet);
    } catch (const BackupError& e) {
        SUCCEED() << e.what();
    }
    EXPECT_FALSE(compareCard(*card, backup, {}, quiet).empty());
}

// Reading a backup is bounded by the card it describes, whatever the archive declares: a
// sparse member of a terabyte, thousands of tiny members, or a piece the manifest places beyond
// its slot are refused before their data are read. Backups with the manifest last still read.
TEST_F(Backup, ReadingIsBoundedByTheCard) {
    const std::string crafted = *file + ".crafted";
    const std::vector<Piece> good = readPieces(*file);
    ASSERT_EQ(good.front().name, MANIFEST_NAME) << "new backups begin with the manifest";
    const fs::path sparseDir = *file + ".sparse";
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason; // empty: readable
    };
    // The cases run in order and each writes the same crafted path, which the loop removes
    // afterwards. An empty reason marks a file that must read and restore normally.
    const std::vector<Case> cases{
        {"manifest last",
         [&] {
             // Leaves out the first and last pieces, then appends the manifest and after it the
             // piece that closed the archive, so only the manifest's position changes.
             std::vector<Piece> last(good.begin() + 1, good.end() - 1);
             last.push_back(good.front());
             last.push_back(good.back());
             writePieces(crafted, last);
         },
         ""},
        {"sparse terabyte",
         [&] {
             fs::create_directories(sparseDir / "preset-01");
             const fs::path big = sparseDir / "preset-01" / "loop-1-layer-1.be32";
             { std::ofstream(big) << "x"; }
             // Stretches a file of one byte to 2^40 bytes; on a file system with sparse files this
             // takes up almost no disk space.
             fs::resize_file(big, 1ull << 40);
             // With --sparse, tar records the holes instead of their zeros, so the archive stays
             // small while its member declares a terabyte.
             const ProcessResult r =
                 runProgram("tar", {"--sparse", "--zstd", "-cf", crafted, "-C", sparseDir.string(),
                                    "preset-01/loop-1-layer-1.be32"});
             ASSERT_EQ(r.exitStatus, 0) << r.output;
         },
         "not an ordinary file"},
        {"many small members",
         [&] {
             // 5000 pieces of 512 bytes come to about 2.5 MB, so the number of pieces is at issue
             // here and not their total size.
             std::vector<Piece> many;
             for (int i = 0; i < 5000; ++i)
                 many.push_back({"m" + std::to_string(i), std::string(512, 'x')});
             writePieces(crafted, many);
         },
         "more pieces than a card has"},
        {"layer beyond its slot",
         [&] {
             // Gives preset 1's layer one sector more than its entire slot, so it cannot fit
             // wherever in the slot it starts.
             rewriteManifest(*file, crafted, [](BackupManifest& m) {
                 for (Member& x : m.members)
                     if (x.kind == Member::Kind::Layer && x.preset == 1)
                         x.sectors = m.geometry.slotEntries[1].sizeInMB * SECTORS_PER_MB + 1;
             });
         },
         "outside its slot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        Progress quiet;
        try {
            const CheckedBackup backup = checkBackup(crafted, quiet, RecordedCard::BYTES);
            // Getting this far means the file was accepted, which is right only for a case without
            // a reason.
            EXPECT_STREQ(c.reason, "");
            CardImage target(RecordedCard::BYTES, RecordedCard::PRESETS);
            auto card = validated(target);
            checkTarget(*card, backup, {});
            restoreBackup(*card, backup, {}, quiet);
            EXPECT_EQ(differences(*card), std::vector<std::string>{});
        } catch (const BackupError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            // Needed beside the search above: find with an empty string succeeds at position 0, so
            // a readable case that threw would otherwise pass.
            EXPECT_STRNE(c.reason, "");
        }
        fs::remove(crafted);
    }
    fs::remove_all(sparseDir);
    // A backup of another card's size is refused before its members are read.
    Progress quiet;
    // The file itself is intact here; only the expected card size, twice the real one, makes the
    // check refuse it.
    EXPECT_THROW(checkBackup(*file, quiet, 2 * RecordedCard::BYTES), BackupError);
}

// Numbers outside their range are refused, never converted.
TEST_F(Backup, ManifestNumbersOutOfRangeAreRefused) {
    const std::string text = readPieces(*file).front().content; // the manifest comes first
    // 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer holds. The quoted 8
    // has a usable value but is a string, so the type must be checked as well as the range.
    for (const char* value : {"1e300", "18446744073709551616", "-1", "1.5", "\"8\""}) {
        SCOPED_TRACE(value);
        std::string crafted = text;
        // The searched text is 11 characters long, so this is the index of the first digit of the
        // first sector count. It relies on the manifest being written with one space after the
        // colon.
        const std::size_t at = crafted.find("\"sectors\": ") + 11;
        // Replaces up to the next comma or line end, so the rest of the JSON stays well formed and
        // only the number can be the cause of the refusal.
        crafted.replace(at, crafted.find_first_of(",\n", at) - at, value);
        try {
            parseManifest(crafted);
            ADD_FAILURE() << "parsed";
        } catch (const BackupError& e) {
            EXPECT_NE(std::string(e.what()).find("not a whole number"), std::string::npos)
                << e.what();
        }
    }
}

} // namespace
