#include "CardImage.h"

#include "DiskSectorLayout.h"
#include "LooperFormatConstants.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

CardImage::CardImage(std::uint64_t bytes, int presets, std::uint32_t versionNum) {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("cardimage-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
    path_ = (dir_ / "card.img").string();
    { std::ofstream(path_, std::ios::binary); }
    fs::resize_file(path_, bytes);
    writeSectors(SECTOR_SUPERBLOCK_OFFSET, DiskSectorLayout::convertSuperBlockToData(
                                               DiskSectorLayout::makeValidSuperBlock(versionNum)));
    if (presets > 0) {
        auto looper = openLooper();
        for (auto done : looper->format(presets))
            (void)done;
    }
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

std::string CardImage::sha256() const {
    std::string command = "sha256sum '" + path_ + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run sha256sum");
    std::array<char, 65> hash{};
    const std::size_t got = std::fread(hash.data(), 1, 64, pipe);
    ::pclose(pipe);
    if (got != 64)
        throw std::runtime_error("sha256sum gave no hash");
    return std::string(hash.data(), 64);
}
