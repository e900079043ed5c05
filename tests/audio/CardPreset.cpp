// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/audio/CardPreset.h"

// Reads the slot's header and layer sizes once and answers from these copies. The header is read
// through disk_, so disk_ must be initialised before header_. recordLoop changes the copies first
// and then writes the header to the card.
CardPreset::CardPreset(std::unique_ptr<LooperDisk> disk, int slot)
    : disk_(std::move(disk)), slot_(slot), header_(disk_->getSlotHeader(slot)) {
    factor_ = static_cast<int>(header_["Multiplier"].toInt());
    // Widened before multiplying, so the product is computed in 64 bits.
    samples_ =
        static_cast<std::int64_t>(disk_->getLayerStartAddresses(slot)[0].sizeInMB) * FRAMES_PER_MB;
    maxSamples_ = static_cast<std::int64_t>(disk_->getLayerStartAddresses(slot, 1)[0].sizeInMB) *
                  FRAMES_PER_MB;
    for (int i = 0; i < 2; ++i)
        peak_[i] =
            static_cast<std::uint32_t>(header_["Loop"][i]["Data"]["Base"]["AbsMaxVal"].toInt());
}

std::uint64_t CardPreset::storedLength(int loopIndex) const {
    return static_cast<std::uint64_t>(header_["Loop"][loopIndex]["Length"].toInt());
}

bool CardPreset::recordLoop(int loopIndex, std::uint64_t length, std::uint32_t peak) {
    ++recordCalls;
    peak_[loopIndex] = peak;
    header_["Loop"][loopIndex]["Length"] = length;
    header_["Loop"][loopIndex]["Data"]["Base"]["AbsMaxVal"] = peak;
    header_["Loop"][loopIndex]["BasePosition"] = 1;
    header_["Flags"].bits().set("AudioRec", 1);
    try {
        disk_->writeSlotHeader(slot_, header_);
    } catch (const std::exception&) {
        // The copies keep the new length and peak after a refused write, so storedLength then
        // differs from the card.
        return false;
    }
    return true;
}

void CardPreset::setCapacities(std::int64_t samples, std::int64_t maxSamples, int factor) {
    factor_ = factor;
    samples_ = samples;
    maxSamples_ = maxSamples;
}
