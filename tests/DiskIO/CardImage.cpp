#include "tests/DiskIO/CardImage.h"

#include "DiskIO/format/LooperFormatConstants.h"
#include "DiskIO/system/ChildProcess.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

CardImage::CardImage(std::uint64_t bytes, int presets, std::uint32_t versionNum) {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("cardimage-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
    path_ = (dir_ / "card.img").string();
    { std::ofstream(path_, std::ios::binary); }
    fs::resize_file(path_, bytes);
    makeNewCard(openDisk(), presets, versionNum);
}

CardImage::~CardImage() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

std::unique_ptr<LooperDisk> CardImage::openLooper() const {
    return std::make_unique<LooperDisk>(openDisk());
}

Bytes CardImage::readSectors(std::uint64_t partitionSector, std::uint64_t count) const {
    std::ifstream in(path_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>((partitionSector + PARTITION_START) * SECTOR_SIZE));
    Bytes data(count * SECTOR_SIZE);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!in)
        throw std::runtime_error("short read from " + path_);
    return data;
}

void CardImage::writeSectors(std::uint64_t partitionSector, const Bytes& data) const {
    std::fstream out(path_, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>((partitionSector + PARTITION_START) * SECTOR_SIZE));
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    if (!out)
        throw std::runtime_error("short write to " + path_);
}

std::string CardImage::sha256Of(const std::string& path) {
    const ProcessResult r = runProgram("sha256sum", {path});
    if (r.exitStatus != 0 || r.output.size() < 64)
        throw std::runtime_error("sha256sum gave no hash for " + path);
    return r.output.substr(0, 64);
}

std::uint64_t CardImage::contentHashOf(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path);
    const off_t size = ::lseek(fd, 0, SEEK_END);
    std::uint64_t hash = 1469598103934665603ull ^ static_cast<std::uint64_t>(size);
    auto mix = [&hash](const std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            hash = (hash ^ p[i]) * 1099511628211ull;
    };
    constexpr std::size_t BLOCK = 4096;
    std::vector<std::uint8_t> buffer(1 << 16);
    off_t data = ::lseek(fd, 0, SEEK_DATA);
    while (data >= 0 && data < size) {
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        for (off_t at = data / BLOCK * BLOCK; at < hole; at += static_cast<off_t>(buffer.size())) {
            const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), at);
            if (got <= 0)
                break;
            for (ssize_t b = 0; b < got; b += BLOCK) {
                const std::size_t n =
                    std::min<std::size_t>(BLOCK, static_cast<std::size_t>(got - b));
                const auto* p = buffer.data() + b;
                if (std::all_of(p, p + n, [](std::uint8_t c) { return c == 0; }))
                    continue; // zeros hash like a hole
                const std::uint64_t offset = static_cast<std::uint64_t>(at + b);
                mix(reinterpret_cast<const std::uint8_t*>(&offset), sizeof offset);
                mix(p, n);
            }
        }
        data = ::lseek(fd, hole, SEEK_DATA);
    }
    ::close(fd);
    return hash;
}
