#pragma once

#include "CandidateProbe.h"
#include "LooperDisk.h"
#include "RawDevice.h"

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
LooperDiskList findLoopers(const PassedOverReport& report = {},
                           OpenMode mode = OpenMode::ReadWrite);
LooperDiskList findLoopersOnMacOS(const PassedOverReport& report = {},
                                  OpenMode mode = OpenMode::ReadWrite);

class LooperManager {
  public:
    // On Windows the editor reaches the pedal through the disk broker. Its client registers
    // here how to connect: reach or start the broker and return its disk wrapped in a
    // LooperDisk, ending the program unless that disk validates.
    using BrokerConnection = std::function<std::unique_ptr<LooperDisk>()>;
    static void setBrokerConnection(BrokerConnection connect);

    // When CUEBENCH_CARD_IMAGES names card images, those files are the only candidates;
    // otherwise the system's devices are. On Windows the broker searches for them (the images
    // included) and serves the first that validates.
    // Read-only (for listing): the devices and images are opened for reading only.
    explicit LooperManager(PassedOverReport report = {}, OpenMode mode = OpenMode::ReadWrite);
    // The looper disks found, in discovery order. Asked once: on Windows it hands over the
    // broker's disk.
    LooperDiskList getLooperList();
    std::string toString() const { return "LooperManager()"; }

  private:
    PassedOverReport report_;
    OpenMode mode_;
    std::unique_ptr<LooperDisk> brokerDisk_;
};
