// SPDX-License-Identifier: GPL-3.0-or-later
// The lock on a card's medium is one lock under every name the medium is opened by: an image
// under its path, a link and a second hard link; a block device under its node, a link to it
// and a partition of it. Another process cannot take it while it is held, and can once it is
// let go.
#include "DiskIO/device/PhysicalDisk.h"
#include "tests/DiskIO/LoopDevice.h"
#include "tests/support/TestFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Whether a process of its own, opening `path` afresh, takes the medium's lock now.
bool anotherProcessTakes(const std::string& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        int status = 2;
        try {
            status = PhysicalDisk::openImage(path, OpenMode::ReadOnly)->tryLockMedium() ? 0 : 1;
        } catch (...) {
        }
        ::_exit(status);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) > 1) {
        ADD_FAILURE() << "the other process could not try the lock of " << path;
        return false;
    }
    return WEXITSTATUS(status) == 0;
}

// For every pair of names: held under the first, the lock is refused under the second, to
// another process and to a second open file of this one, and taken once let go.
void expectOneLock(const std::vector<std::string>& names) {
    for (const std::string& holder : names)
        for (const std::string& other : names) {
            SCOPED_TRACE("held as " + holder + ", tried as " + other);
            auto held = PhysicalDisk::openImage(holder, OpenMode::ReadOnly);
            ASSERT_TRUE(held->tryLockMedium());
            EXPECT_FALSE(anotherProcessTakes(other));
            auto second = PhysicalDisk::openImage(other, OpenMode::ReadOnly);
            EXPECT_FALSE(second->tryLockMedium());
            held->unlockMedium();
            EXPECT_TRUE(anotherProcessTakes(other));
            EXPECT_TRUE(second->tryLockMedium());
            second->unlockMedium();
        }
}

class MediumLock : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = testFolder("cuebench-medium-lock");
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(image()).close();
        fs::resize_file(image(), 8ull << 20);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string image() const { return (dir / "card.img").string(); }
    std::string at(const char* name) const { return (dir / name).string(); }

    fs::path dir;
};

TEST_F(MediumLock, AnImageIsOneLockUnderEveryName) {
    fs::create_symlink(image(), at("link.img"));
    fs::create_hard_link(image(), at("second.img"));
    expectOneLock({image(), at("link.img"), at("second.img")});
}

// A loop device over an image with a partition table: its node, a link to it and its first
// partition (when the kernel makes the partition's node here). The image file itself is a
// medium of its own to the lock: a program that opens the file and one that opens the loop
// device do not exclude each other.
TEST_F(MediumLock, ADiskItsPartitionAndALinkAreOneLock) {
    if (::geteuid() != 0 || !fs::exists("/dev/loop-control"))
        GTEST_SKIP() << "needs root and loop devices";
    writePartitionTable(image());
    LoopDevice loop(image(), LoopDevice::Partitions::Scan);
    if (!loop.ok())
        GTEST_SKIP() << "no loop device could be attached";
    fs::create_symlink(loop.path(), at("by-id-link"));
    std::vector<std::string> names{loop.path(), at("by-id-link")};
    const std::string partition = loop.path() + "p1";
    if (loop.waitForNode(partition))
        names.push_back(partition);
    else
        std::cout << "The kernel made no node " << partition << ": the partition is not tried"
                  << std::endl;
    expectOneLock(names);
}

} // namespace
