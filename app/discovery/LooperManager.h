// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/device/RawDevice.h"
#include "DiskIO/discovery/CandidateProbe.h"
#include "DiskIO/format/LooperDisk.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Finding connected pedals: the candidate disks of this system, each opened and kept when its
// looper partition validates.
using LooperDiskList = std::vector<std::unique_ptr<LooperDisk>>;

// Linux: the udev candidates. Fails with "Don't know the names of valid physical disks on this
// OS" on a system that is neither Windows, macOS nor Linux (it is never asked on those two).
std::vector<std::string> listOfValidDisks();
// Read-only: the candidates are opened for reading only and never written.
// Candidates this user may not open at all go to `noAccess` as well.
LooperDiskList findLoopers(const PassedOverReport& report = {}, OpenMode mode = OpenMode::ReadWrite,
                           NoAccessList* noAccess = nullptr);
LooperDiskList findLoopersOnMacOS(const PassedOverReport& report = {},
                                  OpenMode mode = OpenMode::ReadWrite,
                                  NoAccessList* noAccess = nullptr);

class LooperManager {
  public:
    // On Windows the editor reaches the pedal through the disk broker. Its client says how to
    // connect: reach or start the broker and return its disk wrapped in a LooperDisk, ending
    // the program unless that disk validates.
    using BrokerConnection = std::function<std::unique_ptr<LooperDisk>()>;

    // When CUEBENCH_CARD_IMAGES names card images, those files are the only candidates;
    // otherwise the system's devices are. On Windows the broker searches for them (the images
    // included) and serves the first that validates.
    // Read-only (for listing): the devices and images are opened for reading only. Without a
    // broker connection (the command-line tool) Windows is not supported.
    explicit LooperManager(PassedOverReport report = {}, OpenMode mode = OpenMode::ReadWrite,
                           const BrokerConnection& broker = {});
    // The looper disks found, in discovery order. Asked once: on Windows it hands over the
    // broker's disk.
    LooperDiskList getLooperList();
    // The candidates of getLooperList that this user may not open (their paths).
    const NoAccessList& candidatesWithoutAccess() const { return noAccess_; }
    std::string toString() const { return "LooperManager()"; }

  private:
    PassedOverReport report_;
    OpenMode mode_;
    NoAccessList noAccess_;
    std::unique_ptr<LooperDisk> brokerDisk_;
};
