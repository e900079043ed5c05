// SPDX-License-Identifier: GPL-3.0-or-later
// The loop journal: a loop's token changes whenever its words may have changed, whoever wrote
// them, and a journal folder turned against the user changes nothing but its own files.
#include "history/LoopJournal.h"

#include "DiskIO/device/PhysicalDisk.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "history/CardEdit.h"
#include "tests/DiskIO/CardImage.h"
#include "tests/DiskIO/LoopDevice.h"
#include "tests/audio/AudioFixtures.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class LoopJournalTest : public ::testing::Test {
  protected:
    std::optional<std::string> token(int slot, int loop) {
        return LoopJournal::loopToken(folder.string(), disk(), slot, loop);
    }
    DiskObject& disk() { return looper->OurDisk(); }
    // One transaction of `change`, writing a sector of the card's first slot.
    void change(Change what) {
        CardEditor editor(*looper);
        editor.followLoops(folder.string());
        CardEdit edit(editor, std::move(what), CardEdit::Record::NoStep);
        edit.beforeWrite();
        inTransaction = {token(1, 1), token(1, 2)};
        looper->writeRawSectors(sector, Bytes(512, ++fill));
        looper->flush();
    }

    CardImage card{128ull << 20, 2};
    TempDir dir;
    fs::path folder = dir / "overviews";
    std::unique_ptr<LooperDisk> looper = card.openLooper();
    std::uint64_t sector = looper->getLayerStartAddresses(1)[0].firstSector;
    std::uint8_t fill = 0;
    std::pair<std::optional<std::string>, std::optional<std::string>> inTransaction;
};

Change loading(int preset, int loop) {
    Change change;
    change.preset = preset;
    change.loadsLoop = loop;
    return change;
}

} // namespace

TEST_F(LoopJournalTest, ATokenLastsWhileNothingWritesTheLoop) {
    const auto first = token(1, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(token(1, 1), first) << "nothing was written";
    const auto other = token(1, 2);

    // Our own load of loop 1: no token while it writes, a new one after; loop 2 keeps its own.
    change(loading(1, 1));
    EXPECT_FALSE(inTransaction.first);
    EXPECT_EQ(inTransaction.second, other);
    const auto loaded = token(1, 1);
    ASSERT_TRUE(loaded);
    EXPECT_NE(loaded, first);
    EXPECT_EQ(token(1, 2), other);

    // A setting's change writes no words: both tokens stay.
    Change setting;
    setting.preset = 1;
    setting.setting = "Measures of Preset 1";
    change(setting);
    EXPECT_EQ(inTransaction.first, loaded);
    EXPECT_EQ(token(1, 1), loaded);
    EXPECT_EQ(token(1, 2), other);

    // Another program's write, beside every journal: every token changes.
    card.writeSectors(sector, Bytes(512, 0x77));
    const auto afterForeign = token(1, 1);
    ASSERT_TRUE(afterForeign);
    EXPECT_NE(afterForeign, loaded);
    EXPECT_NE(token(1, 2), other);
    EXPECT_EQ(token(1, 1), afterForeign);

    // A transaction that never ended (a program killed while it wrote) leaves its mark: every
    // token changes.
    const auto beforeKill = token(1, 2);
    {
        LoopJournal::Writes killed;
        killed.begin(folder.string(), disk(), {{1, 1}}, false);
        card.writeSectors(sector, Bytes(512, 0x66));
    }
    EXPECT_NE(token(1, 2), beforeKill);

    // A damaged journal vouches for nothing it held.
    const auto beforeDamage = token(1, 1);
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find('.') == std::string::npos)
            std::ofstream(entry.path(), std::ios::app) << "garbage\n";
    EXPECT_NE(token(1, 1), beforeDamage);
}

// Links planted at the journal's names and a journal that is no file: never followed, never
// read, and the files they name stay as they were.
TEST_F(LoopJournalTest, PlantedLinksAreNeverFollowed) {
    ASSERT_TRUE(token(1, 1));
    const fs::path victim = dir / "victim";
    std::ofstream(victim) << "the user's own file";
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path());
    ASSERT_EQ(names.size(), 2u); // the journal and its lock
    for (const fs::path& name : names) {
        fs::remove(name);
        fs::create_symlink(victim, name);
    }
    change(loading(1, 1));
    card.writeSectors(sector, Bytes(512, 0x55));
    token(1, 1);
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's own file");
}

// A disk: what the editor reads leaves its tokens alone, a write by anyone beside the journal
// changes them.
TEST(LoopJournalOnADisk, ReadsKeepTheTokenAndAnotherWriteChangesIt) {
    CardImage card(128ull << 20, 2);
    LoopDevice device(card.path());
    if (!device.ok())
        GTEST_SKIP() << "needs root and loop devices";
    TempDir dir;
    const std::string folder = (dir / "overviews").string();
    LooperDisk looper(PhysicalDisk::openImage(device.path()));
    const auto first = LoopJournal::loopToken(folder, looper.OurDisk(), 1, 1);
    ASSERT_TRUE(first);
    const std::uint64_t sector = looper.getLayerStartAddresses(1)[0].firstSector;
    looper.readRawSectors(sector, 2048);
    EXPECT_EQ(LoopJournal::loopToken(folder, looper.OurDisk(), 1, 1), first);

    const Bytes other(512, 0x33);
    ASSERT_EQ(::pwrite(device.fd, other.data(), other.size(),
                       static_cast<off_t>((PARTITION_START + sector) * 512)),
              512);
    ASSERT_EQ(::fsync(device.fd), 0);
    const auto after = LoopJournal::loopToken(folder, looper.OurDisk(), 1, 1);
    ASSERT_TRUE(after);
    EXPECT_NE(after, first);
}
