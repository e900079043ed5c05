// SPDX-License-Identifier: GPL-3.0-or-later
// A card written by another program just after a backup or a snapshot read a layer: a backup,
// which reads the card twice, is refused before it is kept, and nothing is left in its place;
// a snapshot reads the card once, so it keeps whole what that one reading saw.
#include "DiskIO/format/LooperFormatConstants.h"
#include "DiskIO/system/Diagnostics.h"
#include "backup/CardBackup.h"
#include "backup/Sha256.h"
#include "tests/DiskIO/WrappedDisk.h"
#include "tests/backup/RecordedCard.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Reads the card image; just after the first reading that starts at `watched` (a partition
// sector), one word there is changed on the image itself, as another program would.
class ChangingDisk : public WrappedDisk {
  public:
    ChangingDisk(const RecordedCard& card, std::uint64_t watched)
        : WrappedDisk(card.openDisk()), card_(card), watched_(watched) {}

    Bytes readData(std::uint64_t first, std::uint64_t count) override {
        Bytes read = WrappedDisk::readData(first, count);
        if (first == watched_ + PARTITION_START && ++readings_ == 1) {
            Bytes sector = card_.readSectors(watched_, 1);
            sector[100] ^= 0x5a;
            card_.writeSectors(watched_, sector);
        }
        return read;
    }
    std::string kind() const override { return "ChangingDisk"; }

    int readings_ = 0;

  private:
    const RecordedCard& card_;
    std::uint64_t watched_;
};

TEST(ChangingCard, ABackupOfACardChangedBetweenItsReadingsIsNotKeptASnapshotReadsItOnce) {
    Diagnostics::setStream(nullptr);
    struct Case {
        const char* name;
        std::function<BackupManifest(LooperDisk&, const std::string&, const Member&)> write;
        int readings; // of the layer on the card
    };
    Progress quiet;
    const std::vector<Case> cases{
        {"backup",
         [&](LooperDisk& card, const std::string& file, const Member&) {
             return writeBackup(card, file, "test", quiet).manifest;
         },
         2},
        {"snapshot",
         [&](LooperDisk& card, const std::string& file, const Member& layer) {
             return writeSnapshot(card, file, "test", {layer.preset}, {layer}, quiet);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedCard source;
        const std::string file = source.path() + ".tar.zst";
        Member layer;
        {
            auto card = source.openLooper();
            const BackupPlan plan = planBackup(readCardBlocks(*card), card->OurDisk().getSize());
            for (const Member& m : plan.members)
                if (m.kind == Member::Kind::Layer && m.preset == 1 && layer.sectors == 0)
                    layer = m;
        }
        ASSERT_GT(layer.sectors, 0u);
        const std::string before = Sha256::of(source.readSectors(layer.firstSector, layer.sectors));
        auto disk = std::make_unique<ChangingDisk>(source, layer.firstSector);
        ChangingDisk& changing = *disk;
        LooperDisk card(std::move(disk));
        if (c.readings == 1) {
            // Whole and checked, holding the words as they were when it read them.
            const BackupManifest manifest = c.write(card, file, layer);
            verifySnapshot(file, quiet, card.OurDisk().getSize());
            const auto kept = std::find_if(manifest.members.begin(), manifest.members.end(),
                                           [&](const Member& m) { return m.samePlace(layer); });
            ASSERT_NE(kept, manifest.members.end());
            EXPECT_EQ(kept->sha256, before);
            EXPECT_EQ(changing.readings_, 1);
            continue;
        }
        try {
            c.write(card, file, layer);
            ADD_FAILURE() << "kept";
        } catch (const BackupError& e) {
            EXPECT_EQ(std::string(e.what()), "The card changed while it was backed up: the " +
                                                 layer.label() +
                                                 " read differently the second time");
        }
        EXPECT_EQ(changing.readings_, c.readings);
        for (const auto& entry : fs::directory_iterator(fs::path(file).parent_path()))
            EXPECT_EQ(entry.path().string().find(file), std::string::npos) << entry.path();
    }
}

} // namespace
