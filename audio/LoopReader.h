// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/Bytes.h"
#include "audio/LoopWaveData.h"

#include <QIODevice>
#include <QString>
#include <cstdint>

// Plays a loop from the card: a read-only, sequential device that hands out the loop's frames
// as the export writes them, reading the card a short slice at a time as an audio output pulls
// (on the thread that reads it; the card is read nowhere else meanwhile). Frames are
// little-endian stereo samples of 3 bytes (the WAV file's own), or of 4 or 2 bytes for outputs
// that take only those: the same sample in the high bytes.
class LoopReader : public QIODevice {
    Q_OBJECT

  public:
    // Reads nothing yet: the first slice is read when the output first pulls.
    LoopReader(AudioPreset& preset, int loop, std::uint64_t frames, int sampleBytes = 3,
               QObject* parent = nullptr);

    // The frames the loop holds (its recorded sectors, 64 frames each).
    std::uint64_t frames() const { return frames_; }
    int sampleBytes() const { return sampleBytes_; }
    // Why the reading stopped before the loop's end (a read error of the card); empty if not.
    const QString& failure() const { return failure_; }

    bool isSequential() const override { return true; }
    bool atEnd() const override;
    qint64 bytesAvailable() const override;

    // Sectors read from the card in one slice: 4096 frames, under a tenth of a second of audio.
    static constexpr std::uint64_t SLICE_SECTORS = 64;

  protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

  private:
    // Reads and converts one more slice; false at the end or after a failure.
    bool readSlice();

    LoopWaveData data_;
    const std::uint64_t frames_;
    const int sampleBytes_;
    Bytes wave_;    // one slice as the export packs it
    Bytes pending_; // converted, not yet handed out
    std::size_t offset_ = 0;
    bool finished_ = false;
    QString failure_;
};
