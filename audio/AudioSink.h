// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

class QIODevice;

// Where played audio goes: the system's audio output, or a stand-in in the tests. It pulls
// 44100 Hz stereo little-endian frames from a source as it needs them.
class AudioSink : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    // Why nothing can be played here (no output device, no suitable format); empty when it can.
    virtual QString unavailableReason() const = 0;
    // Bytes per sample the output takes: 3 (24-bit), 4 (32-bit) or 2 (16-bit).
    virtual int sampleBytes() const = 0;
    // Starts pulling from the source; the source stays the caller's.
    virtual void start(QIODevice* source) = 0;
    // Stops pulling and lets go of the source; harmless when idle.
    virtual void stop() = 0;
    // Microseconds of audio taken from the source since the start.
    virtual qint64 processedUSecs() const = 0;

  signals:
    // Sent every few tens of milliseconds while audio is taken.
    void progressed();
    // The source gave nothing (its end, or a slow read).
    void idle();
    // The output stopped by itself (the device went away): why.
    void failed(const QString& reason);
};
