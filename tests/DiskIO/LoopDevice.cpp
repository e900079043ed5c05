// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/DiskIO/LoopDevice.h"

#include <cstdint>
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Asks the loop control device for a free number, opens that device and binds the image to it,
// trying up to ten times until fd holds a descriptor. A failed attempt leaves fd at -1, which
// keeps the loop going and is what ok() tests at the end.
LoopDevice::LoopDevice(const std::string& image) {
    for (int attempt = 0; attempt < 10 && fd < 0; ++attempt)
        attach(image);
}

LoopDevice::~LoopDevice() {
    if (fd >= 0)
        ::close(fd);
}

void LoopDevice::attach(const std::string& image) {
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0)
        return;
    const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
    ::close(control);
    if (number < 0)
        return;
    name = "loop" + std::to_string(number);
    fd = ::open(("/dev/" + name).c_str(), O_RDWR | O_CLOEXEC);
    const int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    loop_config config{};
    config.fd = static_cast<std::uint32_t>(backing);
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
    if (fd >= 0 && (backing < 0 || ::ioctl(fd, LOOP_CONFIGURE, &config) != 0)) {
        ::close(fd);
        fd = -1;
    }
    // The bound device keeps its own reference to the image, so this descriptor can go after
    // success as well as failure.
    if (backing >= 0)
        ::close(backing);
}
