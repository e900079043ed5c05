// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/LooperDisk.h"
#include "audio/AudioPreset.h"

#include <cstdint>
#include <memory>
#include <string>

// A preset over one slot of a card image, doing what the looper model does for audio
// transfer: capacities from the layer table, and the loop recorded in the slot header.
class CardPreset : public AudioPreset {
  public:
    CardPreset(std::unique_ptr<LooperDisk> disk, int slot);

    int presetNum() const override { return slot_; }
    std::string presetTitle() const override { return "Preset " + std::to_string(slot_); }
    std::int64_t loop1SamplesLength() const override { return samples_; }
    std::int64_t loop1MaxSamplesLength() const override { return maxSamples_; }
    int multiplierFactor() const override { return factor_; }
    std::uint32_t absMaxVal(int loopIndex) const override { return peak_[loopIndex]; }
    std::uint64_t storedLength(int loopIndex) const override;
    // A refused header write is a false answer, as the model gives it.
    bool recordLoop(int loopIndex, std::uint64_t length, std::uint32_t peak) override;
    LooperDisk& looperData() override { return *disk_; }

    // Shrinks the capacities (frames of one loop 1 layer now, and at x1).
    void setCapacities(std::int64_t samples, std::int64_t maxSamples, int factor = 1);
    NamedItems header() const { return disk_->getSlotHeader(slot_); }
    int recordCalls = 0;

  private:
    std::unique_ptr<LooperDisk> disk_;
    int slot_;
    NamedItems header_;
    std::int64_t samples_ = 0;
    std::int64_t maxSamples_ = 0;
    int factor_ = 1;
    std::uint32_t peak_[2] = {0, 0};
};
