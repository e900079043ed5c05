// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The pedal's USB vendor id as udev reports it.
inline constexpr const char* LOOPER_VENDOR_ID = "03eb";

// The device names (sdb, ...) of the block devices and partitions udev reports with the
// pedal's vendor id, each whole disk once, in the order first seen.
std::vector<std::string> udevLooperCandidates();

// A device node path reduced to its whole disk's name: trailing digits removed, then the last
// path component ("/dev/sdb1" and "/dev/sdb" both give "sdb").
inline std::string candidateNameFromDevName(std::string_view devName) {
    while (!devName.empty() && devName.back() >= '0' && devName.back() <= '9')
        devName.remove_suffix(1);
    const std::size_t slash = devName.rfind('/');
    if (slash != std::string_view::npos)
        devName.remove_prefix(slash + 1);
    return std::string(devName);
}
