// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/AudioPreset.h"
#include "history/History.h"

#include <optional>
#include <string>

// A preset as a load sees it that keeps a snapshot in the card's history just before the load
// commits its header: the converted length is known then, so the snapshot covers every word
// the load will write as well as the loop's audio before, and undo gives the layer back byte
// for byte. Without a history it only passes the calls on.
class SnapshotAudio : public AudioPreset {
  public:
    // `change` names the preset and loop; its loadsWords is filled in here. `progress`, when
    // given, shows the snapshot being taken.
    SnapshotAudio(AudioPreset& preset, CardHistory* history, Change change,
                  BackupProgress* progress = nullptr)
        : preset_(preset), history_(history), change_(std::move(change)), progress_(progress) {}

    int presetNum() const override { return preset_.presetNum(); }
    std::string presetTitle() const override { return preset_.presetTitle(); }
    std::int64_t loop1SamplesLength() const override { return preset_.loop1SamplesLength(); }
    std::int64_t loop1MaxSamplesLength() const override { return preset_.loop1MaxSamplesLength(); }
    int multiplierFactor() const override { return preset_.multiplierFactor(); }
    std::uint32_t absMaxVal(int loopIndex) const override { return preset_.absMaxVal(loopIndex); }
    std::uint64_t storedLength(int loopIndex) const override {
        return preset_.storedLength(loopIndex);
    }
    LooperDisk& looperData() override { return preset_.looperData(); }
    // Takes the snapshot first (once); when it cannot be kept, false, as a header that did not
    // reach the card: the load then writes nothing, and snapshotError() says why.
    bool recordLoop(int loopIndex, std::uint64_t length, std::uint32_t peak) override;

    // Records what the load left behind; call it once the load is over, whatever its outcome.
    void finish() { step_.finish(); }
    const std::optional<std::string>& snapshotError() const { return error_; }

  private:
    AudioPreset& preset_;
    CardHistory* history_;
    Change change_;
    BackupProgress* progress_;
    bool begun_ = false;
    PendingStep step_;
    std::optional<std::string> error_;
};
