// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/QtAudioSink.h"

#include "audio/CardAudio.h"

#include <QAudioOutput>

namespace {

QAudioFormat cardFormat(int bits) {
    QAudioFormat format;
    format.setSampleRate(CARD_SAMPLE_RATE);
    format.setChannelCount(2);
    format.setSampleSize(bits);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    return format;
}

} // namespace

QtAudioSink::QtAudioSink(QObject* parent)
    : AudioSink(parent), device_(QAudioDeviceInfo::defaultOutputDevice()) {
    if (device_.isNull()) {
        reason_ = QStringLiteral("No audio output was found on this computer.");
        return;
    }
    // The card's own 24 bits when the output takes them, else the nearest it does.
    for (int bits : {24, 32, 16}) {
        if (device_.isFormatSupported(cardFormat(bits))) {
            format_ = cardFormat(bits);
            return;
        }
    }
    reason_ = QStringLiteral("The audio output \"%1\" does not play 44.1 kHz stereo.")
                  .arg(device_.deviceName());
}

QtAudioSink::~QtAudioSink() {
    if (output_) {
        output_->disconnect(this);
        output_->stop();
    }
}

void QtAudioSink::start(QIODevice* source) {
    stop();
    if (!reason_.isEmpty())
        return;
    output_ = std::make_unique<QAudioOutput>(device_, format_);
    output_->setNotifyInterval(40);
    connect(output_.get(), &QAudioOutput::notify, this, &AudioSink::progressed);
    connect(output_.get(), &QAudioOutput::stateChanged, this, &QtAudioSink::stateChanged);
    output_->start(source);
}

void QtAudioSink::stop() {
    if (!output_)
        return;
    // Taken out first: stopping sends a state change, which must find no output.
    std::unique_ptr<QAudioOutput> output = std::move(output_);
    output->disconnect(this);
    output->stop();
    // A stop may come from the output's own state change (the loop's end): it goes once that
    // has returned.
    output.release()->deleteLater();
}

qint64 QtAudioSink::processedUSecs() const {
    return output_ ? output_->processedUSecs() : 0;
}

void QtAudioSink::stateChanged() {
    if (!output_)
        return;
    switch (output_->error()) {
    case QAudio::NoError:
    case QAudio::UnderrunError:
        if (output_->state() == QAudio::IdleState)
            emit idle();
        break;
    case QAudio::OpenError:
        emit failed(QStringLiteral("The audio output could not be opened."));
        break;
    case QAudio::IOError:
    case QAudio::FatalError:
        emit failed(QStringLiteral("The audio output stopped working."));
        break;
    }
}
