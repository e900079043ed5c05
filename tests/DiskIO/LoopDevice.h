// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// A loop device over an image, detached by the kernel when the last descriptor closes. Needs
// root and /dev/loop-control; ok() is false otherwise.
class LoopDevice {
  public:
    // Scan: the kernel reads the image's partition table and makes a device of each partition.
    enum class Partitions { Ignore, Scan };
    // Another process may take the free device between asking and attaching: ask again.
    explicit LoopDevice(const std::string& image, Partitions partitions = Partitions::Ignore);
    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    bool ok() const { return fd >= 0; }
    std::string path() const { return "/dev/" + name; }
    // Whether the node /dev/<node> is there, waiting a few seconds for it when the kernel
    // knows the device (a partition) but its node may not be made yet; false at once when the
    // kernel does not know it.
    static bool waitForNode(const std::string& devPath);
    std::string name;
    int fd = -1; // held open for the whole test: another descriptor on the device

  private:
    void attach(const std::string& image, Partitions partitions);
};

// Writes a DOS partition table into the image's first sector: one Linux partition from sector
// 2048 to the end of the image.
void writePartitionTable(const std::string& image);
