// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/device/PhysicalDisk.h"
#include "DiskIO/format/LooperDisk.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

// A formatted card image in a temporary directory, removed with the object.
// Tests open it as a PhysicalDisk, exactly as a copied card is opened.
class CardImage {
  public:
    // A sparse image of `bytes` bytes with a valid superblock, formatted for `presets` presets
    // (none when presets is 0).
    explicit CardImage(std::uint64_t bytes = 4294967296ull, int presets = 16,
                       std::uint32_t versionNum = 114);
    ~CardImage();
    CardImage(const CardImage&) = delete;
    CardImage& operator=(const CardImage&) = delete;

    const std::string& path() const { return path_; }
    std::unique_ptr<PhysicalDisk> openDisk() const { return PhysicalDisk::openImage(path_); }
    std::unique_ptr<LooperDisk> openLooper() const;

    // Raw access to the image file, beside the disk layer: partition-relative sectors.
    Bytes readSectors(std::uint64_t partitionSector, std::uint64_t count) const;
    void writeSectors(std::uint64_t partitionSector, const Bytes& data) const;
    // The SHA-256 of the whole content, in hex, reading only the parts of a sparse image that
    // hold data: equal for equal bytes, whatever was written as zeros or left as a hole. Works
    // on any file.
    std::string contentHash() const { return contentHashOf(path_); }
    static std::string contentHashOf(const std::string& path);

  private:
    std::filesystem::path dir_;
    std::string path_;
};
