// SPDX-License-Identifier: GPL-3.0-or-later
// A card written by another program just after a backup or a snapshot read a layer: each reads
// the card once, so it keeps, whole and matching its own hashes, what that one reading saw.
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
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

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

// The first audio layer of preset 1 that a backup of the card would hold.
Member firstLayerOfPresetOne(const RecordedCard& source) {
    auto card = source.openLooper();
    const BackupPlan plan = planBackup(readCardBlocks(*card), card->OurDisk().getSize());
    for (const Member& m : plan.members)
        if (m.kind == Member::Kind::Layer && m.preset == 1)
            return m;
    return {};
}

TEST(ChangingCard, ABackupOrSnapshotReadsTheCardOnceAndKeepsWhatItRead) {
    Diagnostics::setStream(nullptr);
    struct Case {
        const char* name;
        std::function<BackupManifest(LooperDisk&, const std::string&, const Member&)> write;
        std::function<void(const std::string&, std::uint64_t)> check;
    };
    Progress quiet;
    const std::vector<Case> cases{
        {"backup",
         [&](LooperDisk& card, const std::string& file, const Member&) {
             return writeBackup(card, file, "test", quiet).manifest;
         },
         [&](const std::string& file, std::uint64_t bytes) { checkBackup(file, quiet, bytes); }},
        {"snapshot",
         [&](LooperDisk& card, const std::string& file, const Member& layer) {
             return writeSnapshot(card, file, "test", {layer.preset}, {layer}, quiet);
         },
         [&](const std::string& file, std::uint64_t bytes) { verifySnapshot(file, quiet, bytes); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedCard source;
        const std::string file = source.path() + ".tar.zst";
        const Member layer = firstLayerOfPresetOne(source);
        ASSERT_GT(layer.sectors, 0u);
        const std::string before = Sha256::of(source.readSectors(layer.firstSector, layer.sectors));
        auto disk = std::make_unique<ChangingDisk>(source, layer.firstSector);
        ChangingDisk& changing = *disk;
        LooperDisk card(std::move(disk));
        const BackupManifest manifest = c.write(card, file, layer);
        c.check(file, card.OurDisk().getSize());
        const auto kept = std::find_if(manifest.members.begin(), manifest.members.end(),
                                       [&](const Member& m) { return m.samePlace(layer); });
        ASSERT_NE(kept, manifest.members.end());
        EXPECT_EQ(kept->sha256, before);
        EXPECT_EQ(changing.readings_, 1);
    }
}

// A folder with no room for the audio beside the backup: the card is still read once, the
// backup holds what that reading saw, and nothing but the backup is left there.
TEST(ChangingCard, ABackupIntoAFolderWithoutRoomForTheAudioReadsTheCardOnce) {
    Diagnostics::setStream(nullptr);
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small folder needs root";
    RecordedCard source;
    const fs::path small = fs::path(source.path()).parent_path() / "small";
    fs::create_directories(small);
    // A mount of this process's own, gone with it.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=32m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string file = (small / "card.tar.zst").string();
    const Member layer = firstLayerOfPresetOne(source);
    ASSERT_GT(layer.sectors, 0u);
    const std::string before = Sha256::of(source.readSectors(layer.firstSector, layer.sectors));
    auto disk = std::make_unique<ChangingDisk>(source, layer.firstSector);
    ChangingDisk& changing = *disk;
    LooperDisk card(std::move(disk));
    Progress quiet;
    const BackupManifest manifest = writeBackup(card, file, "test", quiet).manifest;
    EXPECT_EQ(changing.readings_, 1);
    const CheckedBackup checked = checkBackup(file, quiet, card.OurDisk().getSize());
    const auto kept = std::find_if(checked.manifest.members.begin(), checked.manifest.members.end(),
                                   [&](const Member& m) { return m.samePlace(layer); });
    ASSERT_NE(kept, checked.manifest.members.end());
    EXPECT_EQ(kept->sha256, before);
    EXPECT_EQ(std::distance(fs::directory_iterator(small), fs::directory_iterator()), 1);
    ::umount(small.c_str());
}

} // namespace
