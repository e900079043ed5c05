// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// A loop device over an image, detached by the kernel when the last descriptor closes. Needs
// root and /dev/loop-control; ok() is false otherwise.
class LoopDevice {
  public:
    // Another process may take the free device between asking and attaching: ask again.
    explicit LoopDevice(const std::string& image);
    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    bool ok() const { return fd >= 0; }
    std::string path() const { return "/dev/" + name; }
    std::string name;
    int fd = -1; // held open for the whole test: another descriptor on the device

  private:
    void attach(const std::string& image);
};
