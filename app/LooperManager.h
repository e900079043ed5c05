#pragma once

#include "LooperDisk.h"

#include <memory>
#include <string>
#include <vector>

// Finding connected pedals: the candidate disks of this system, each opened and kept when its
// looper partition validates.
using LooperDiskList = std::vector<std::unique_ptr<LooperDisk>>;

std::vector<std::string> listOfValidDisks();
LooperDiskList findLoopers();
LooperDiskList findLoopersOnMacOS();

class LooperManager {
  public:
    LooperManager();
    // The looper disks found, in discovery order.
    LooperDiskList getLooperList();
    std::string toString() const { return "LooperManager()"; }
};
