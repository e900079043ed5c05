// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/Bytes.h"
#include "audio/LoopWaveData.h"

#include <QIODevice>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// One loop a LoopReader plays: loop 1 or 2, the frames it holds (its recorded sectors, 64
// frames each) and which of its channels are heard, each on its own side.
struct LoopVoice {
    int loop = 1;
    std::uint64_t frames = 0;
    bool left = true;
    bool right = true;
};

// Plays loops from the card: a read-only, sequential device that hands out a loop's frames as
// the export writes them, reading the card a short slice at a time as an audio output pulls
// (on the thread that reads it; the card is read nowhere else meanwhile). Several loops are
// mixed, sample by sample, each at its own length. Frames are little-endian stereo samples of
// 3 bytes (the WAV file's own), or of 4 or 2 bytes for outputs that take only those: the same
// sample in the high bytes.
class LoopReader : public QIODevice {
    Q_OBJECT

  public:
    // Reads nothing yet: the first slice is read when the output first pulls.
    LoopReader(AudioPreset& preset, int loop, std::uint64_t frames, int sampleBytes = 3,
               QObject* parent = nullptr);
    LoopReader(AudioPreset& preset, std::vector<LoopVoice> voices, int sampleBytes = 3,
               QObject* parent = nullptr);
    ~LoopReader() override;

    // The frames the first loop holds.
    std::uint64_t frames() const;
    // Where loop `voice` (an index into the voices) is heard after `played` frames, 0 to 1.
    double fraction(std::size_t voice, double played) const;
    int sampleBytes() const { return sampleBytes_; }
    // Why the reading stopped before the loop's end (a read error of the card); empty if not.
    const QString& failure() const { return failure_; }
    // Repeating, each loop starts again from its start at its end, until the reader goes.
    // Turned off, the pass being read is the last.
    void setRepeat(bool on) { repeat_ = on; }
    bool repeats() const { return repeat_; }

    bool isSequential() const override { return true; }
    bool atEnd() const override;
    qint64 bytesAvailable() const override;

    // Sectors read from the card in one slice: 4096 frames, under a tenth of a second of audio.
    static constexpr std::uint64_t SLICE_SECTORS = 64;

  protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

  private:
    struct Voice;
    // Reads and converts one more slice; false at the end or after a failure.
    bool readSlice();
    // Reads voice's audio until it holds `bytes` not yet mixed, or has ended.
    void fill(Voice& voice, std::size_t bytes);

    AudioPreset& preset_;
    std::vector<Voice> voices_;
    const int sampleBytes_;
    bool repeat_ = false;
    Bytes pending_; // converted, not yet handed out
    std::size_t offset_ = 0;
    bool finished_ = false;
    QString failure_;
};
