// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/Bytes.h"

#include <cstdint>
#include <string>

class LooperDisk;

// The part of a preset that audio transfer reads and writes. The editor and the command-line
// tool adapt the looper model's Preset to it; tests use small stand-ins over a card image.
class AudioPreset {
  public:
    virtual ~AudioPreset() = default;

    virtual int presetNum() const = 0;
    virtual std::string presetTitle() const = 0;
    // Stereo frames one loop 1 layer holds under the stored multiplier, and under x1.
    virtual std::int64_t loop1SamplesLength() const = 0;
    virtual std::int64_t loop1MaxSamplesLength() const = 0;
    // Loop 2's layers are this many times loop 1's: 1, 2, 3, 4 or 6.
    virtual int multiplierFactor() const = 0;
    // Peak of a loop's base (loop index 0 or 1), as the model holds it.
    virtual std::uint32_t absMaxVal(int loopIndex) const = 0;
    // The loop's `Length` (sample words of both channels) in the in-memory slot header.
    virtual std::uint64_t storedLength(int loopIndex) const = 0;
    // Records a loaded loop before its audio is written: the peak, `Length` (words), the
    // preset and loop marked recorded, the whole model written back into the slot header,
    // and the header committed to the card. False when the commit failed (the model has shown
    // why): no audio may then be written under the header.
    virtual bool recordLoop(int loopIndex, std::uint64_t length, std::uint32_t peak) = 0;
    virtual LooperDisk& looperData() = 0;
    // A write of the load failed part way: puts the card back as it was before the load, from
    // the snapshot its change keeps, and the model with it. NoSnapshot without one (the history
    // off): the header must then record only what was written. Failed when the card could not
    // be put back (why in `failure`): the snapshot stays for the card's next opening.
    enum class PutBack { Done, NoSnapshot, Failed };
    virtual PutBack putBack(std::string& /*failure*/) { return PutBack::NoSnapshot; }
    // Bytes of a loop's words handed to the card, from byte `offset` of its base layer on, while
    // the load runs (the model's history takes the loop's new state from them).
    virtual void wordsWritten(int /*loopIndex*/, std::uint64_t /*offset*/, ByteView /*bytes*/) {}
    // The load's snapshot may be taken from now on, beside the conversion, which touches
    // neither the card nor its history (CardEditor::snapshotAhead), for a loop of about this
    // many frames, as the probe foretold.
    virtual void snapshotAhead(std::int64_t /*frames*/) {}
};
