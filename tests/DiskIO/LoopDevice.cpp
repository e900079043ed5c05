// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/DiskIO/LoopDevice.h"

#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

// Attaches an image to a free loop device, and helps tests that use its partitions. The
// constructor calls attach until fd is set, ten times at most; a failed attach leaves fd at -1,
// which the next attempt and ok() both rely on. A partition table has to be in the image before a
// scanning device is attached, since the kernel reads it then.
LoopDevice::LoopDevice(const std::string& image, Partitions partitions) {
    for (int attempt = 0; attempt < 10 && fd < 0; ++attempt)
        attach(image, partitions);
}

LoopDevice::~LoopDevice() {
    if (fd >= 0)
        ::close(fd);
}

void LoopDevice::attach(const std::string& image, Partitions partitions) {
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0)
        return;
    const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
    ::close(control);
    if (number < 0)
        return;
    // The name is set before the attach has succeeded, so path() means something only when ok() is
    // true.
    name = "loop" + std::to_string(number);
    fd = ::open(("/dev/" + name).c_str(), O_RDWR | O_CLOEXEC);
    const int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    loop_config config{};
    config.fd = static_cast<std::uint32_t>(backing);
    config.info.lo_flags =
        LO_FLAGS_AUTOCLEAR | (partitions == Partitions::Scan ? LO_FLAGS_PARTSCAN : 0);
    // The ioctl also fails when another process has configured this device since its number was
    // handed out.
    if (fd >= 0 && (backing < 0 || ::ioctl(fd, LOOP_CONFIGURE, &config) != 0)) {
        ::close(fd);
        fd = -1;
    }
    // The kernel holds its own reference to the image once attached, so this descriptor is not
    // needed after the ioctl.
    if (backing >= 0)
        ::close(backing);
}

bool LoopDevice::waitForNode(const std::string& devPath) {
    namespace fs = std::filesystem;
    // sysfs lists block devices by bare name: /dev/loop0p1 is looked up as loop0p1.
    const std::string name = fs::path(devPath).filename().string();
    if (!fs::exists("/sys/class/block/" + name))
        return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!fs::exists(devPath) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return fs::exists(devPath);
}

void writePartitionTable(const std::string& image) {
    // The image must be longer than 2048 sectors for the length below not to wrap; 8 MiB gives
    // 16384 sectors and a partition of 14336.
    const std::uint64_t sectors = std::filesystem::file_size(image) / 512;
    unsigned char sector[512] = {};
    const auto putU32 = [&](std::size_t at, std::uint64_t value) {
        for (int k = 0; k < 4; ++k)
            sector[at + k] = static_cast<unsigned char>(value >> (8 * k));
    };
    // The first entry: type 0x83 (Linux), its first sector and length as little-endian words.
    sector[446 + 4] = 0x83;
    putU32(446 + 8, 2048);
    putU32(446 + 12, sectors - 2048);
    // Without these two signature bytes the sector is not recognised as a partition table.
    sector[510] = 0x55;
    sector[511] = 0xAA;
    // Opening for both in and out keeps the rest of the image; out alone would truncate it.
    std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
    file.write(reinterpret_cast<const char*>(sector), sizeof sector);
}
