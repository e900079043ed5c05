// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/AudioPreset.h"

// Lets audio transfer work on the looper model's Preset through the AudioPreset interface, with
// reads answered from the model and writes passed on to its edits.
class Preset;

// The looper model's Preset as audio transfer sees it.
class PresetAudio : public AudioPreset {
  public:
    explicit PresetAudio(Preset& preset) : preset_(preset) {}

    int presetNum() const override;
    std::string presetTitle() const override;
    std::int64_t loop1SamplesLength() const override;
    std::int64_t loop1MaxSamplesLength() const override;
    int multiplierFactor() const override;
    std::uint32_t absMaxVal(int loopIndex) const override;
    std::uint64_t storedLength(int loopIndex) const override;
    bool recordLoop(int loopIndex, std::uint64_t length, std::uint32_t peak) override;
    LooperDisk& looperData() override;
    PutBack putBack(std::string& failure) override;
    void wordsWritten(int loopIndex, std::uint64_t offset, ByteView bytes) override;
    void snapshotAhead(std::int64_t frames) override;

  private:
    // Not owned: the Preset must outlive this object. Nothing is copied from it, so each getter
    // gives the value of the moment.
    Preset& preset_;
};
