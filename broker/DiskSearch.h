// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/device/PhysicalDisk.h"

#include <memory>
#include <stdexcept>

// No disk to serve on this pass.
class NoDiskFound : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The disk the broker serves, opened anew with its write flag cleared: the first image of
// CUEBENCH_CARD_IMAGES that validates, on any system; otherwise on Windows the first of
// PhysicalDrive1 to PhysicalDrive15 that validates, on macOS the first looper the disk utility
// lists (not validated here). NoDiskFound when there is none.
std::unique_ptr<PhysicalDisk> findBrokerDisk();
