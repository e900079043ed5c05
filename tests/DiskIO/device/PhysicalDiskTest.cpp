// SPDX-License-Identifier: GPL-3.0-or-later
// PhysicalDisk on image files and on a real block device (a loop device over a sparse image).
#include "DiskIO/device/PhysicalDisk.h"

#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/system/Platform.h"
#include "tests/DiskIO/LoopDevice.h"
#include "tests/support/ScopedDiagnostics.h"
#include "tests/support/ScopedOsName.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Checks PhysicalDisk against temporary image files, /dev/full and a loop device, and compares
// what it reports with bytes read from the backing file through a separate descriptor. TempImage
// owns one sparse file for the length of a test, and filled() supplies byte patterns that differ
// by seed. A write takes setSafeToWrite(true), then writeData, then flush, and the tests look at
// the file after that flush. The BlockDevice tests run the same calls on a loop device and are
// skipped where one cannot be attached.
class TempImage {
  public:
    explicit TempImage(std::uint64_t bytes) {
        char name[] = "/tmp/physicaldisk-XXXXXX";
        // mkstemp creates the file and replaces the X's inside the array itself, so the array must
        // be writable and the path can be copied only afterwards.
        const int fd = ::mkstemp(name);
        ::close(fd);
        path = name;
        // The added length reads as zeros, which is why tests can expect Bytes(512, 0) from a
        // sector that was not written.
        fs::resize_file(path, bytes);
    }
    ~TempImage() { fs::remove(path); }
    // Opens its own descriptor, so it sees what has reached the file and nothing that the disk
    // under test still buffers. A failed open or a short read fails the size expectation.
    Bytes read(std::uint64_t offset, std::size_t n) const {
        Bytes data(n);
        const int fd = ::open(path.c_str(), O_RDONLY);
        const ssize_t got = ::pread(fd, data.data(), n, static_cast<off_t>(offset));
        ::close(fd);
        EXPECT_EQ(got, static_cast<ssize_t>(n));
        return data;
    }
    // Opening with both in and out keeps the existing contents, where out alone would truncate the
    // image. The stream closes at the end of the function, so the bytes are in the file when it
    // returns.
    void write(std::uint64_t offset, const Bytes& data) const {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(offset));
        f.write(reinterpret_cast<const char*>(data.data()),
                static_cast<std::streamsize>(data.size()));
    }
    std::string path;
};

// Byte i is seed + 13 * i modulo 256: filled(512, 3) starts 3, 16, 29. As 13 is odd, all 256
// values occur before the pattern repeats.
Bytes filled(std::size_t n, std::uint8_t seed) {
    Bytes data(n);
    for (std::size_t i = 0; i < n; ++i)
        data[i] = static_cast<std::uint8_t>(seed + i * 13);
    return data;
}

TEST(PhysicalDisk, ReadsAndGuardedWritesOnAnImage) {
    TempImage image(80ull << 20);
    // 67108864 is 131072 * 512, the first byte of the sector read below.
    image.write(67108864, filled(512, 3));
    auto disk = PhysicalDisk::openImage(image.path);
    EXPECT_EQ(disk->readData(131072, 1), filled(512, 3));
    EXPECT_TRUE(disk->readData(131072, 0).empty());
    EXPECT_EQ(disk->getSize(), 80ull << 20);

    // The disk has not been marked safe yet. Flushing after the refusal shows that no part of the
    // write was left in a buffer.
    EXPECT_THROW(disk->writeData(131073, filled(512, 9)), WriteRefused);
    disk->flush();
    EXPECT_EQ(image.read(67108864 + 512, 512), Bytes(512, 0));

    disk->setSafeToWrite(true);
    disk->writeData(131072, filled(1024, 5));
    disk->flush();
    EXPECT_EQ(image.read(67108864, 1024), filled(1024, 5));
    // The size is taken as given, with no comparison to the 80 MB file.
    disk->setSize(12345);
    EXPECT_EQ(disk->getSize(), 12345u);
}

TEST(PhysicalDisk, ReadingPastTheEndIsAnError) {
    TempImage image(1 << 20);
    auto disk = PhysicalDisk::openImage(image.path);
    // 1 MB is 2048 sectors, so 2047 is the last one and a read of two from there is half inside.
    // It must throw and not return a short result.
    EXPECT_THROW(disk->readData(2047, 2), DiskIOError);
    EXPECT_THROW(disk->readData(4096, 1), DiskIOError);
    EXPECT_EQ(disk->readData(2047, 1).size(), 512u); // and the disk is still usable
}

// Sector numbers whose byte offsets wrap around 64 bits, and ranges past the end, are refused
// before the device is touched: nothing lands at byte 0 and an image never grows.
TEST(PhysicalDisk, RangesOutsideTheDeviceAreRefusedWhole) {
    TempImage image(80ull << 20);
    image.write(0, filled(512, 7));
    image.write(67108864, filled(512, 8));
    auto disk = PhysicalDisk::openImage(image.path);
    // Writing is allowed here, so the refusals below come from the range and not from the write
    // guard.
    disk->setSafeToWrite(true);
    constexpr std::uint64_t wraps = 1ull << 55; // x 512 = 2^64
    struct Case {
        const char* name;
        std::uint64_t first;
        std::size_t bytes;
    };
    // With 512-byte sectors, 2^55 + 131072 becomes byte 67108864 after the wrap, and a start at
    // 2^55 - 1 lies 512 bytes below 2^64, so 1024 bytes run over it. The image has 163840 sectors,
    // which makes 163839 the last valid start.
    for (const Case& c :
         {Case{"wraps to byte 0", wraps, 512}, Case{"wraps to the superblock", wraps + 131072, 512},
          Case{"ends past 2^64", (1ull << 55) - 1, 1024}, Case{"starts past the end", 163840, 512},
          Case{"runs past the end", 163839, 1024},
          Case{"far past the end", 0x7FFF0000ull + 131072, 512}}) {
        EXPECT_THROW(disk->writeData(c.first, filled(c.bytes, 1)), DiskIOError) << c.name;
        EXPECT_THROW(disk->readData(c.first, c.bytes / 512), DiskIOError) << c.name;
    }
    // 2^60 sectors are 2^69 bytes, which is 0 in 64 bits. A check made on the product would take
    // this for an empty read.
    EXPECT_THROW(disk->readData(0, std::uint64_t{1} << 60), DiskIOError);
    EXPECT_THROW(disk->readData(0, std::numeric_limits<std::uint64_t>::max()), DiskIOError);
    disk->flush();
    EXPECT_EQ(fs::file_size(image.path), 80ull << 20);
    EXPECT_EQ(image.read(0, 512), filled(512, 7));
    EXPECT_EQ(image.read(67108864, 512), filled(512, 8));
    disk->writeData(163839, filled(512, 2)); // the last sector is still writable
    disk->flush();
    EXPECT_EQ(image.read((80ull << 20) - 512, 512), filled(512, 2));
}

// A read-only disk opens a file that may not be written and refuses every write, validated
// or not; the reason an open failed is there for callers to tell apart.
TEST(PhysicalDisk, ReadOnlyOpening) {
    TempImage image(1 << 20);
    image.write(512, filled(512, 4));
    fs::permissions(image.path, fs::perms::owner_read | fs::perms::group_read);
    if (::access(image.path.c_str(), W_OK) != 0) { // root may write anything
        // Without a mode, openImage asks for write access, which the permission bits deny. The
        // exception's error() carries the errno of that failed open.
        try {
            PhysicalDisk::openImage(image.path);
            ADD_FAILURE() << "a read-only file opened for writing";
        } catch (const DiskIOError& e) {
            EXPECT_EQ(e.error(), EACCES);
        }
    }
    auto disk = PhysicalDisk::openImage(image.path, OpenMode::ReadOnly);
    EXPECT_TRUE(disk->readOnly());
    EXPECT_EQ(disk->readData(1, 1), filled(512, 4));
    // Marking the disk safe does not lift the read-only mode: the write below is still refused.
    disk->setSafeToWrite(true);
    EXPECT_THROW(disk->writeData(0, filled(512, 1)), WriteRefused);
    disk->closeDisk();
    EXPECT_EQ(image.read(0, 512), Bytes(512, 0));
    try {
        PhysicalDisk::openImage("/tmp/no-such-card-image.img", OpenMode::ReadOnly);
        ADD_FAILURE() << "a missing file opened";
    } catch (const DiskIOError& e) {
        EXPECT_EQ(e.error(), ENOENT);
    }
}

TEST(PhysicalDisk, OpeningNeverCreatesAndClosingIsFinal) {
    EXPECT_THROW(PhysicalDisk::openImage("/tmp/no-such-card-image.img"), DiskIOError);
    EXPECT_FALSE(fs::exists("/tmp/no-such-card-image.img"));
    TempImage image(1 << 20);
    auto disk = PhysicalDisk::openImage(image.path);
    disk->closeDisk();
    EXPECT_THROW(disk->readData(0, 1), DiskIOError);
    EXPECT_EQ(fs::file_size(image.path), 1u << 20); // not truncated
}

// Buffered writes meet the device at the flush: a flush that fails is reported, never taken
// as written.
TEST(PhysicalDisk, AFailedFlushIsAnError) {
    ScopedDiagnostics diag;
    // On Linux every write to /dev/full fails with ENOSPC. That writeData returns normally below
    // shows that it only buffers, and the error appears at the flush.
    auto full = PhysicalDisk::openImage("/dev/full");
    full->setSafeToWrite(true);
    full->writeData(0, filled(512, 1));
    EXPECT_THROW(full->flush(), DiskIOError);
    EXPECT_NE(diag.str().find("Flush Invalid Argument"), std::string::npos);
    // The disk still accepts a write after the failed flush. Closing has to flush that write, so
    // closeDisk throws as well.
    full->writeData(0, filled(512, 1));
    EXPECT_THROW(full->closeDisk(), DiskIOError);
    EXPECT_THROW(full->readData(0, 1), DiskIOError); // closed all the same
}

TEST(PhysicalDisk, DevicePathsAndTextFormBySystem) {
    ScopedOsName osName;
    struct Case {
        const char* os;
        const char* path;
    };
    for (const Case& c : {Case{"Linux", "/dev/disk3"}, Case{"Darwin", "/dev/disk3"},
                          Case{"Windows", "\\\\.\\disk3"}}) {
        osName.set(c.os);
        // The Windows literal is \\.\disk3 once its escapes are resolved.
        EXPECT_EQ(PhysicalDisk::devicePathFor("disk3"), c.path);
    }
    osName.set("Plan9");
    try {
        PhysicalDisk disk("disk3");
        ADD_FAILURE();
    } catch (const UnsupportedSystem& e) {
        EXPECT_STREQ(e.what(), "Do Not Know How To Access Drives");
    }
    TempImage image(1 << 20);
    osName.set("Windows"); // an image is a file, opened the way this build opens files
    EXPECT_EQ(PhysicalDisk::openImage(image.path)->readData(0, 1).size(), 512u);
    EXPECT_EQ(PhysicalDisk::openImage(image.path)->toString(),
              "PhysicalDisk('" + image.path + "')");
}

// Gives each test a fresh 96 MB image behind a loop device. A skip raised in SetUp keeps the test
// body from running, so the bodies may use loop without a null check.
class BlockDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0 || !fs::exists("/dev/loop-control"))
            GTEST_SKIP() << "needs root and loop devices";
        loop = std::make_unique<LoopDevice>(image.path);
        if (!loop->ok())
            GTEST_SKIP() << "no loop device could be attached";
    }
    // Declared before loop and therefore destroyed after it, so the LoopDevice is gone before its
    // backing file is removed.
    TempImage image{96ull << 20};
    std::unique_ptr<LoopDevice> loop;
};

TEST_F(BlockDevice, FlushReachesTheBackingFileAndSizeIsTrue) {
    PhysicalDisk disk(loop->name); // opened as "/dev/" + name
    EXPECT_EQ(disk.DrivePath, "/dev/" + loop->name);
    EXPECT_EQ(disk.getSize(), 96ull << 20);
    disk.setSafeToWrite(true);
    // 4096 bytes cover the eight sectors 131072 to 131079, the same eight read back below.
    disk.writeData(131072, filled(4096, 7));
    disk.flush(); // while the test still holds the device open
    EXPECT_EQ(image.read(67108864, 4096), filled(4096, 7));
    EXPECT_EQ(disk.readData(131072, 8), filled(4096, 7));
}

TEST_F(BlockDevice, TheDeviceEndIsAnErrorNotAHang) {
    PhysicalDisk disk(loop->name);
    const std::uint64_t sectors = (96ull << 20) / 512;
    EXPECT_THROW(disk.readData(sectors - 1, 2), DiskIOError);
    disk.setSafeToWrite(true);
    ScopedDiagnostics quiet;
    // The error may come from writeData or only from flush, depending on when the bytes reach the
    // device, so either one counts.
    bool failed = false;
    try {
        disk.writeData(sectors, filled(512, 1)); // past the end: refused by the device
        disk.flush();
    } catch (const DiskIOError&) {
        failed = true;
    }
    EXPECT_TRUE(failed);
}

} // namespace
