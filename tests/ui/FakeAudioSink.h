// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/AudioSink.h"

#include <QByteArray>
#include <QIODevice>

// An audio output for a machine without one: it pulls from its source only when the test says
// so, and counts what it took.
class FakeAudioSink : public AudioSink {
  public:
    explicit FakeAudioSink(QString reason = {}, int bytes = 3)
        : reason_(std::move(reason)), bytes_(bytes) {}

    QString unavailableReason() const override { return reason_; }
    int sampleBytes() const override { return bytes_; }
    void start(QIODevice* source) override {
        source_ = source;
        taken_ = 0;
        ++starts;
    }
    void stop() override {
        if (source_)
            ++stops;
        source_ = nullptr;
    }
    qint64 processedUSecs() const override { return taken_ / (2 * bytes_) * 1000000 / 44100; }

    bool running() const { return source_ != nullptr; }
    // Takes up to `bytes` from the source, as an output's timer does, then reports.
    QByteArray pull(qint64 bytes) {
        if (!source_)
            return {};
        const QByteArray got = source_->read(bytes);
        taken_ += got.size();
        emit progressed();
        if (got.isEmpty())
            emit idle();
        return got;
    }

    int starts = 0;
    int stops = 0;

  private:
    QString reason_;
    int bytes_;
    QIODevice* source_ = nullptr;
    qint64 taken_ = 0;
};
