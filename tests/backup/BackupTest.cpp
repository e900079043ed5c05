// Backing a recorded card up and restoring it, through the library as the editor would use it.
#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "DiskIO/system/Diagnostics.h"
#include "backup/CardBackup.h"
#include "tests/DiskIO/FaultyDisk.h"
#include "tests/backup/RecordedCard.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class Backup : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        Diagnostics::setStream(nullptr);
        source = new RecordedCard;
        file = new std::string(source->path() + ".tar.zst");
        auto card = source->openLooper();
        BackupProgress quiet;
        writeBackup(*card, *file, "test", quiet);
    }
    static void TearDownTestSuite() {
        fs::remove(*file);
        delete file;
        delete source;
    }
    static CheckedBackup checked() {
        BackupProgress quiet;
        return checkBackup(*file, quiet);
    }
    static std::unique_ptr<LooperDisk> validated(const CardImage& image) {
        auto card = image.openLooper();
        EXPECT_TRUE(card->isFormatted());
        return card;
    }
    static void restore(LooperDisk& card, RestoreScope scope = {}) {
        BackupProgress quiet;
        const CheckedBackup backup = checked();
        checkTarget(card, backup, scope);
        restoreBackup(card, backup, scope, quiet);
    }
    static std::vector<std::string> differences(LooperDisk& card, RestoreScope scope = {}) {
        BackupProgress quiet;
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
    EXPECT_EQ(backup.manifest.geometry.slots.size(), 5u);
    EXPECT_EQ(backup.manifest.members[4].sectors, 8u) << "1000 words end inside sector 8";
    EXPECT_TRUE(backup.manifest.members[7].base) << "loop 1 of preset 2 has its base in layer 2";
}

TEST_F(Backup, RestoresEveryMeaningfulByteOntoAFreshCard) {
    CardImage target(RecordedCard::BYTES, RecordedCard::PRESETS);
    auto card = validated(target);
    EXPECT_FALSE(differences(*card).empty());
    restore(*card);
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
    const Bytes preset1 = target.readSectors(card->getLayerStartAddresses(1)[0].firstSector, 8);
    restore(*card, RestoreScope{2});
    EXPECT_EQ(differences(*card, RestoreScope{2}), std::vector<std::string>{});
    EXPECT_EQ(target.readSectors(0, 1), superBlock);
    EXPECT_EQ(target.readSectors(card->getLayerStartAddresses(1)[0].firstSector, 8), preset1);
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
    RecordedCard card;
    auto looper = validated(card);
    NamedItems header = looper->getSlotHeader(1);
    header["ThisAddress"] = looper->getSlotHeaderSizeAndAddress(2)["FirstSector"].toInt();
    card.writeSectors(looper->getSlotHeaderSizeAndAddress(1)["FirstSector"].toInt(),
                      DiskSectorLayout::convertSlotHeaderToData(header));
    const std::string misplaced = card.path() + ".tar.zst";
    BackupProgress quiet;
    const BackupResult result = writeBackup(*looper, misplaced, "test", quiet);
    fs::remove(misplaced);
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_NE(result.warnings[0].find("Slot 1: its header names sector"), std::string::npos)
        << result.warnings[0];
    for (const Member& m : result.manifest.members)
        EXPECT_FALSE(m.preset == 1 && m.kind == Member::Kind::Layer) << m.name();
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
        EXPECT_EQ(target.contentHash(), before) << c.name;
    }
}

// A failure at any point of the restore (card pulled, program killed) leaves a card that
// validates with every header whole, and restoring again completes it.
TEST_F(Backup, AnInterruptedRestoreIsFinishedByTheNextOne) {
    const CheckedBackup backup = checked();
    BackupProgress quiet;
    auto restoreThrough = [&](CardImage& target, Faults& faults) {
        auto inner = target.openDisk();
        LooperDisk card(std::make_unique<FaultyDisk>(*inner, faults));
        EXPECT_TRUE(card.isFormatted());
        checkTarget(card, backup, {});
        faults.armed = true;
        restoreBackup(card, backup, {}, quiet);
    };
    Faults counted;
    {
        CardImage target(RecordedCard::BYTES, RecordedCard::PRESETS);
        restoreThrough(target, counted);
    }
    ASSERT_EQ(counted.count, 16) << "14 layer and block writes, the slot table, one flush";
    for (int failAt = 0; failAt < counted.count; ++failAt) {
        SCOPED_TRACE("failing operation " + std::to_string(failAt));
        CardImage target(RecordedCard::BYTES, RecordedCard::PRESETS);
        Faults faults;
        faults.failAt = failAt;
        EXPECT_THROW(restoreThrough(target, faults), DiskIOError);
        auto card = validated(target);
        for (int preset = 0; preset < RecordedCard::PRESETS; ++preset) {
            const Bytes header = target.readSectors(
                card->getSlotHeaderSizeAndAddress(preset)["FirstSector"].toInt(), 1);
            const std::uint32_t stored =
                (header[508] << 24) | (header[509] << 16) | (header[510] << 8) | header[511];
            EXPECT_EQ(DiskSectorLayout::calcChecksum(ByteView(header).first(508)), stored)
                << "preset " << preset;
        }
        restore(*card);
        EXPECT_EQ(differences(*card), std::vector<std::string>{});
    }
}

} // namespace
