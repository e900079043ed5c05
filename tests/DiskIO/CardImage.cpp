// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/DiskIO/CardImage.h"

#include "DiskIO/format/LooperFormatConstants.h"
#include "backup/Sha256.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

CardImage::CardImage(std::uint64_t bytes, int presets, std::uint32_t versionNum) {
    std::random_device rd;
    // Two random numbers in the name keep images that exist at the same time in separate
    // directories.
    dir_ = fs::temp_directory_path() / ("cardimage-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
    path_ = (dir_ / "card.img").string();
    { std::ofstream(path_, std::ios::binary); }
    // Growing the empty file gives it its full size as zeros, without writing them, before the
    // disk layer opens and formats it.
    fs::resize_file(path_, bytes);
    makeNewCard(openDisk(), presets, versionNum);
}

CardImage::~CardImage() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    fs::remove_all(dir_, ignored);
}

std::unique_ptr<LooperDisk> CardImage::openLooper() const {
    return std::make_unique<LooperDisk>(openDisk());
}

Bytes CardImage::readSectors(std::uint64_t partitionSector, std::uint64_t count) const {
    std::ifstream in(path_, std::ios::binary);
    // Sector 0 is the partition's first sector, so PARTITION_START is added to get the place in
    // the image.
    in.seekg(static_cast<std::streamoff>((partitionSector + PARTITION_START) * SECTOR_SIZE));
    Bytes data(count * SECTOR_SIZE);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!in)
        throw std::runtime_error("short read from " + path_);
    return data;
}

void CardImage::writeSectors(std::uint64_t partitionSector, const Bytes& data) const {
    // Opening with `in` as well as `out` keeps the existing content; `out` alone would empty the
    // image.
    std::fstream out(path_, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>((partitionSector + PARTITION_START) * SECTOR_SIZE));
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    if (!out)
        throw std::runtime_error("short write to " + path_);
}

std::string CardImage::contentHashOf(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path);
    // The size, then each block that is not all zeros after its offset: the blocks' lengths
    // follow from their offsets and the size, so equal digests mean equal bytes.
    Sha256 hash;
    // Eight bytes, lowest first, whatever the host's byte order.
    auto add = [&hash](std::uint64_t number) {
        std::uint8_t bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<std::uint8_t>(number >> (8 * i));
        hash.update(ByteView(bytes, sizeof bytes));
    };
    const off_t size = ::lseek(fd, 0, SEEK_END);
    // Hashing the size separates files that differ only in the number of zeros at their end.
    add(static_cast<std::uint64_t>(size));
    constexpr off_t BLOCK = 4096;
    std::vector<std::uint8_t> buffer(1 << 20);
    off_t done = 0; // every block before this one is hashed or skipped
    off_t data = ::lseek(fd, 0, SEEK_DATA);
    // SEEK_DATA gives -1 when no data follows, so an empty or wholly sparse file hashes its size
    // alone.
    while (data >= 0 && data < size) {
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        // Extents are widened to whole blocks, so the digest does not depend on where the file
        // system puts their edges: a hole at 5000 gives 8192.
        const off_t end = (hole + BLOCK - 1) / BLOCK * BLOCK;
        // Starting no earlier than `done` keeps a block shared by two extents from being hashed
        // twice.
        for (off_t at = std::max(done, data / BLOCK * BLOCK); at < end;) {
            const std::size_t want = std::min(buffer.size(), static_cast<std::size_t>(end - at));
            const ssize_t got = ::pread(fd, buffer.data(), want, at);
            // The rounded end can lie past the end of the file, where pread returns 0.
            if (got <= 0)
                break;
            for (ssize_t b = 0; b < got; b += BLOCK) {
                const auto n = static_cast<std::size_t>(std::min<off_t>(BLOCK, got - b));
                const std::uint8_t* p = buffer.data() + b;
                // A first byte of zero, with each byte equal to the next, means the whole block is
                // zero.
                if (p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0)
                    continue; // zeros hash like a hole
                add(static_cast<std::uint64_t>(at + b));
                hash.update(ByteView(p, n));
            }
            at += got;
            done = at;
        }
        data = ::lseek(fd, hole, SEEK_DATA);
    }
    ::close(fd);
    return hash.hexDigest();
}
