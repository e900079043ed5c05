// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/AudioSink.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <memory>

class QAudioOutput;

// The system's default audio output through Qt Multimedia, pulling from its source on the
// thread that made it (a timer of the output calls the source's read).
class QtAudioSink : public AudioSink {
    Q_OBJECT

  public:
    explicit QtAudioSink(QObject* parent = nullptr);
    ~QtAudioSink() override;

    QString unavailableReason() const override { return reason_; }
    int sampleBytes() const override { return format_.sampleSize() / 8; }
    void start(QIODevice* source) override;
    void stop() override;
    qint64 processedUSecs() const override;

  private:
    void stateChanged();

    QAudioDeviceInfo device_;
    QAudioFormat format_;
    QString reason_;
    std::unique_ptr<QAudioOutput> output_;
};
