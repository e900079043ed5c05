// SPDX-License-Identifier: GPL-3.0-or-later
// What a path is on the disk, for telling whether writing it would overwrite the card. On Linux
// the block layer in /sys tells partitions and loop devices; elsewhere only the file itself and
// the device node are compared.
#include "DiskIO/device/CardOverwrite.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
};

// Everything writing a path would reach: files by identity, whole disks by device number.
struct Reach {
    std::vector<FileId> files;
    std::vector<dev_t> disks;
};

const fs::path SYS_BLOCK = "/sys/class/block";

std::optional<dev_t> deviceNumberOf(const fs::path& node) {
    struct stat st {};
    if (::stat(node.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
        return std::nullopt;
    return st.st_rdev;
}

// The block layer's name of a device number ("sdb1", "loop0p2"), when /sys lists it.
std::optional<std::string> blockName(dev_t device) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(SYS_BLOCK, ec)) {
        const std::string name = entry.path().filename().string();
        if (deviceNumberOf(fs::path("/dev") / name) == device)
            return name;
    }
    return std::nullopt;
}

void addBlockDevice(dev_t device, Reach& reach) {
    dev_t whole = device;
    std::optional<std::string> name = blockName(device);
    std::error_code ec;
    if (name && fs::exists(SYS_BLOCK / *name / "partition", ec)) {
        // A partition's folder sits inside its disk's folder.
        const fs::path disk = fs::canonical(SYS_BLOCK / *name, ec).parent_path();
        if (!ec) {
            name = disk.filename().string();
            whole = deviceNumberOf(fs::path("/dev") / *name).value_or(device);
        }
    }
    reach.disks.push_back(whole);
    if (!name)
        return;
    std::ifstream backing(SYS_BLOCK / *name / "loop" / "backing_file");
    std::string file;
    struct stat st {};
    if (std::getline(backing, file) && ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        reach.files.push_back({st.st_dev, st.st_ino});
}

Reach reachOf(const std::string& path) {
    Reach reach;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return reach; // a new file is no other file
    if (S_ISBLK(st.st_mode))
        addBlockDevice(st.st_rdev, reach);
    else
        reach.files.push_back({st.st_dev, st.st_ino});
    return reach;
}

template <class T> bool shareAny(const std::vector<T>& a, const std::vector<T>& b) {
    for (const T& x : a)
        for (const T& y : b)
            if (x == y)
                return true;
    return false;
}

} // namespace

bool wouldOverwriteCard(const std::string& path, const std::string& cardPath) {
    const Reach out = reachOf(path);
    const Reach card = reachOf(cardPath);
    return shareAny(out.files, card.files) || shareAny(out.disks, card.disks);
}
