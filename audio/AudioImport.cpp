// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/AudioImport.h"

#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/system/Diagnostics.h"
#include "DiskIO/system/Interruption.h"
#include "audio/AudioMessages.h"
#include "audio/CardAudio.h"
#include "audio/LMyClass.h"
#include "audio/LoopWriteWatch.h"
#include "audio/SoxCommand.h"
#include "audio/WaveReader.h"
#include "model/ModelMessages.h"

#include <QDir>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;
using namespace AudioMessages;

namespace {

constexpr std::int64_t CHUNK_FRAMES = 4096;

// The frames a write of `frames` frames puts on the card: the last block is brought to whole
// sectors, so the count goes to the nearest whole sector, an exact half going down.
std::int64_t writtenFrames(std::int64_t frames) {
    const std::int64_t remainder = frames % FRAMES_PER_SECTOR;
    return remainder > FRAMES_PER_SECTOR / 2 ? frames + FRAMES_PER_SECTOR - remainder
                                             : frames - remainder;
}

struct Probe {
    std::optional<std::int64_t> value;
    std::string failure;
};

Probe probe(const ImportEnvironment& env, const char* flag, const std::string& path) {
    const CommandResult result = env.runner(SoxCommand::probeCommand(env.soxPath, flag, path));
    if (SoxCommand::reportedFailure(result))
        return {std::nullopt, SoxCommand::failureMessage(result)};
    const auto value = SoxCommand::parseInteger(result.output);
    if (!value)
        return {std::nullopt, "The converter gave no number for " + path + " (" + flag + ")."};
    return {value, {}};
}

std::optional<std::string> notARegularFile(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec)
        return path + ": " + ec.message();
    if (!fs::is_regular_file(status))
        return path + " is not a regular file.";
    return std::nullopt;
}

std::int64_t fileSize(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? -1 : static_cast<std::int64_t>(size);
}

// The command-line tool stopped between two chunks: the header is committed again with the
// Length of the whole frames written, so it never claims audio that is not there.
[[noreturn]] TransferOutcome interruptedImport(AudioPreset& preset, int loopIndex,
                                               std::uint64_t handedBytes, std::int64_t peak,
                                               TransferReporter& reporter) {
    reporter.finish();
    std::int64_t frames = static_cast<std::int64_t>(handedBytes / 8); // two 32-bit words each
    frames -= frames % LOOP_LENGTH_FRAME_MULTIPLE;
    const bool committed = preset.recordLoop(loopIndex, static_cast<std::uint64_t>(frames) * 2,
                                             static_cast<std::uint32_t>(peak));
    preset.looperData().flush();
    throw Interruption::Interrupted(
        committed ? "loop " + std::to_string(loopIndex + 1) + " of preset " +
                        std::to_string(preset.presetNum()) + " holds the first " +
                        std::to_string(frames) + " frames"
                  : "the header of loop " + std::to_string(loopIndex + 1) +
                        " could not be written again; its length may be wrong");
}

// Why a write of the audio failed, in the user's words: a full card, the system's own error
// text, a layer too small; never the file's size for a card that is full.
std::string writeFailureCause(const std::exception& e) {
    if (const auto* disk = dynamic_cast<const DiskIOError*>(&e))
        return disk->error() == ENOSPC ? CARD_FULL : disk->what();
    if (dynamic_cast<const DataTooLarge*>(&e))
        return WRITE_TOO_LARGE;
    return e.what();
}

// Frames at the card's rate as a person reads a length, to the millisecond: "12.346 s",
// "3 min 5.000 s". A file's length is rounded up and a room down, so that the one never reads
// as fitting the other.
std::string durationText(std::int64_t frames, bool roundUp) {
    const std::int64_t scaled = frames * 1000 + (roundUp ? CARD_SAMPLE_RATE - 1 : 0);
    const std::int64_t ms = scaled / CARD_SAMPLE_RATE;
    char text[48];
    if (ms >= 60000)
        std::snprintf(text, sizeof text, "%lld min %lld.%03lld s",
                      static_cast<long long>(ms / 60000), static_cast<long long>(ms / 1000 % 60),
                      static_cast<long long>(ms % 1000));
    else
        std::snprintf(text, sizeof text, "%lld.%03lld s", static_cast<long long>(ms / 1000),
                      static_cast<long long>(ms % 1000));
    return text;
}

std::string lengthAndRoom(const char* reason, std::int64_t length, const char* where,
                          std::int64_t room) {
    return std::string(reason) + "  The file is " + durationText(length, true) + " long; " + where +
           " has room for " + durationText(room, false) + ".";
}

} // namespace

std::optional<std::string> tooLongMessage(const AudioPreset& preset, int loopIndex,
                                          std::int64_t length) {
    const std::int64_t loop1 = preset.loop1SamplesLength();
    const std::int64_t loop2 = loop1 * preset.multiplierFactor();
    if (length > preset.loop1MaxSamplesLength())
        return lengthAndRoom(TOO_LONG_FOR_LOOPER, length, "the looper",
                             preset.loop1MaxSamplesLength());
    if (loopIndex == 0 && length > loop1)
        return lengthAndRoom(TOO_LONG_FOR_LOOP_1, length, "Loop 1", loop1);
    if (loopIndex == 1 && length > loop2)
        return lengthAndRoom(TOO_LONG_FOR_LOOP_2, length, "Loop 2", loop2);
    return std::nullopt;
}

std::string transferTitle(const AudioPreset& preset, int loop) {
    return preset.presetTitle() + ": Loop " + std::to_string(loop);
}

std::int64_t convertedLength(std::int64_t frames, std::int64_t rate) {
    // The converter's output frames: round(frames x 44100 / rate).
    std::int64_t length = rate == 44100 || rate <= 0
                              ? frames
                              : static_cast<std::int64_t>(
                                    (static_cast<long double>(frames) * 44100 + rate / 2) / rate);
    return length - length % LOOP_LENGTH_FRAME_MULTIPLE;
}

SourceCheck checkAudioFile(const AudioPreset& preset, int loop, const std::string& path,
                           const ImportEnvironment& environment, TransferReporter& reporter) {
    const int loopIndex = loop == 1 ? 0 : 1;
    // An absolute path: the converter reads a path beginning with "-" as an option. It is not
    // normalised: removing ".." after a symbolic link could name another file.
    std::string source = path;
    std::error_code ec;
    if (const fs::path absolute = fs::absolute(path, ec); !ec)
        source = absolute.string();
    // Only a regular file is handed to the converter: reading a FIFO or a device would never
    // end, and the window would freeze with it.
    if (const auto why = notARegularFile(source)) {
        reporter.messages.warning(LOAD_AUDIO_ERROR, PROBE_FAILED, *why);
        return {TransferOutcome::Failed, std::nullopt};
    }

    // The converter reports frames (samples per channel) and the rate they are counted at.
    std::int64_t values[4] = {};
    const char* flags[4] = {"-s", "-c", "-b", "-r"};
    for (int i = 0; i < 4; ++i) {
        const Probe p = probe(environment, flags[i], source);
        if (!p.value || (i == 1 && *p.value <= 0)) {
            reporter.messages.warning(LOAD_AUDIO_ERROR, PROBE_FAILED,
                                      p.value ? "It has no audio channels." : p.failure);
            return {TransferOutcome::Failed, std::nullopt};
        }
        values[i] = *p.value;
    }
    const std::int64_t frames = values[0], channels = values[1], bits = values[2], rate = values[3];
    const std::int64_t length = convertedLength(frames, rate);

    if (const auto tooLong = tooLongMessage(preset, loopIndex, length)) {
        reporter.messages.warning(FILE_TOO_LONG, *tooLong);
        return {TransferOutcome::Refused, std::nullopt};
    }
    if (channels > 2) {
        reporter.messages.warning(LOAD_AUDIO_ERROR, MORE_THAN_TWO_CHANNELS);
        return {TransferOutcome::Refused, std::nullopt};
    }
    return {TransferOutcome::Done, SourceAudio{source, channels, bits, length}};
}

TransferOutcome loadAudioToSlot(AudioPreset& preset, int loop, const std::string& path, bool split,
                                double volume, const ImportEnvironment& environment,
                                TransferReporter& reporter) {
    const SourceCheck checked = checkAudioFile(preset, loop, path, environment, reporter);
    if (!checked.source)
        return checked.outcome;
    return importAudio(preset, loop, *checked.source, split, volume, environment, reporter);
}

TransferOutcome importAudio(AudioPreset& preset, int loop, const SourceAudio& checked, bool split,
                            double volume, const ImportEnvironment& environment,
                            TransferReporter& reporter) {
    const std::string gain = SoxCommand::gainText(volume);
    const int loopIndex = loop == 1 ? 0 : 1;
    const std::string& source = checked.path;
    const std::int64_t channels = checked.channels, bits = checked.bits, length = checked.length;

    // The converter creates the converted file itself, in a folder of this import's own (mode
    // 0700, a fresh name in the run's temporary directory): nobody else can take or read the
    // name, no file of the user's is touched, and the folder goes when the import ends. A file
    // made beforehand would be truncated by the converter instead, and ext4 writes a file
    // truncated that way back to the disk when it is closed: the card's next flush would wait
    // for all of it.
    const QString directory =
        environment.tmpdir.empty() ? QDir::tempPath() : QString::fromStdString(environment.tmpdir);
    QTemporaryDir privateDirectory(QDir(directory).absoluteFilePath("import-XXXXXX"));
    if (!privateDirectory.isValid()) {
        reporter.messages.warning(LOAD_AUDIO_ERROR, CONVERSION_FAILED,
                                  ("Could not create a temporary folder in " + directory + ": " +
                                   privateDirectory.errorString())
                                      .toStdString());
        return TransferOutcome::Failed;
    }
    const std::string out =
        QDir::cleanPath(privateDirectory.filePath(QStringLiteral("converted.wav"))).toStdString();

    const auto command = SoxCommand::converterCommand(
        environment.soxPath, source, out, static_cast<int>(channels), bits, split, loop, gain);
    reporter.start(transferTitle(preset, loop), CREATING_TEMPORARY_FILE, 0, length * channels, 3);
    reporter.setRange(0, fileSize(source));

    LMyClass worker(command, environment.runner);
    worker.start();
    for (;;) {
        const bool finished = worker.wait(1000);
        reporter.repaint();
        if (const std::int64_t size = fileSize(out); size >= 0) {
            reporter.setValue(size);
            if (worker.done)
                break;
        }
        if (finished)
            break;
    }
    worker.wait();

    if (SoxCommand::reportedFailure(worker.result())) {
        reporter.finish();
        reporter.messages.warning(LOAD_AUDIO_ERROR, CONVERSION_FAILED,
                                  SoxCommand::failureMessage(worker.result()));
        return TransferOutcome::Failed;
    }
    return writeWaveFile(preset, loopIndex, out, reporter);
}

TransferOutcome writeWaveFile(AudioPreset& preset, int loopIndex, const std::string& path,
                              TransferReporter& reporter) {
    std::optional<WaveFile> file;
    try {
        file.emplace(path);
    } catch (const WaveFileError& e) {
        reporter.finish();
        reporter.messages.warning(LOAD_AUDIO_ERROR, CONVERTED_UNREADABLE, e.what());
        return TransferOutcome::Failed;
    }
    if (file->rate() != CARD_SAMPLE_RATE || file->channels() != 2) {
        reporter.finish();
        reporter.messages.warning(LOAD_AUDIO_ERROR, CONVERTED_NOT_STEREO_44K);
        return TransferOutcome::Failed;
    }
    const std::int64_t frames = file->frameCount();
    const std::int64_t sampleLength = frames - frames % LOOP_LENGTH_FRAME_MULTIPLE;
    // The probes only estimate the length (and count frames before resampling): the converted
    // file decides. No loop longer than its layer ever reaches the slot header.
    if (const auto tooLong = tooLongMessage(preset, loopIndex, sampleLength)) {
        reporter.finish();
        reporter.messages.warning(FILE_TOO_LONG, *tooLong);
        return TransferOutcome::Refused;
    }
    // The last block is brought to whole sectors, which can reach past a full layer: the tail
    // beyond the recorded length (less than 128 frames) is then left out.
    const std::int64_t framesWritten =
        tooLongMessage(preset, loopIndex, writtenFrames(frames)) ? sampleLength : frames;

    std::int64_t peak = 0;
    try {
        reporter.setLabel(CALCULATING_MAX_VALUE);
        reporter.nextTask();
        reporter.setRange(0, sampleLength);
        peak = getAbsMaxVal(*file, CHUNK_FRAMES,
                            [&reporter](std::int64_t read) { reporter.setValue(read); });
        file->rewind();
    } catch (const WaveFileError& e) {
        reporter.finish();
        reporter.messages.warning(LOAD_AUDIO_ERROR, CONVERTED_UNREADABLE, e.what());
        return TransferOutcome::Failed;
    }

    LooperDisk& disk = preset.looperData();
    // Refused before anything is written.
    const auto writeFailed = [&](const std::string& reason) {
        file.reset();
        reporter.finish();
        Diagnostics::out() << "Audio load of preset " << preset.presetNum() << ", loop "
                           << loopIndex + 1 << " failed: " << reason << std::endl;
        reporter.messages.warning(AUDIO_LOAD_ERROR, WRITE_TOO_LARGE);
        return TransferOutcome::Failed;
    };
    // Bytes of audio on the card so far: the card is put back from the load's snapshot, or
    // without one its header records only these.
    std::uint64_t written = 0;
    const auto audioWriteFailed = [&](const std::exception& e) {
        file.reset();
        reporter.finish();
        Diagnostics::out() << "Audio load of preset " << preset.presetNum() << ", loop "
                           << loopIndex + 1 << " failed after " << written << " bytes: " << e.what()
                           << std::endl;
        std::string outcome;
        std::string failure;
        const char* title = AUDIO_LOAD_ERROR;
        switch (preset.putBack(failure)) {
        case AudioPreset::PutBack::Done:
            outcome = LOOP_PUT_BACK;
            break;
        case AudioPreset::PutBack::Failed:
            // The card went away: that is the first thing to say.
            title = ModelMessages::NO_LOOPER;
            outcome = std::string(NOT_PUT_BACK) + " (" + failure + "); " + PUT_BACK_LATER;
            break;
        case AudioPreset::PutBack::NoSnapshot: {
            std::int64_t frames = static_cast<std::int64_t>(written / 8); // two words each
            frames -= frames % LOOP_LENGTH_FRAME_MULTIPLE;
            const bool committed =
                preset.recordLoop(loopIndex, static_cast<std::uint64_t>(frames) * 2,
                                  static_cast<std::uint32_t>(peak));
            try {
                disk.flush();
            } catch (const std::exception&) {
                // the write already failed; its cause is the one worth telling
            }
            outcome = committed ? "Loop " + std::to_string(loopIndex + 1) + " of preset " +
                                      std::to_string(preset.presetNum()) + " holds the first " +
                                      std::to_string(frames) + " frames, the ones written."
                                : "The header of loop " + std::to_string(loopIndex + 1) +
                                      " could not be written again; its length may be wrong.";
            break;
        }
        }
        const std::string cause = writeFailureCause(e);
        reporter.messages.warning(title, cause + (cause.ends_with('.') ? " " : ". ") + outcome);
        return TransferOutcome::Failed;
    };
    // A slot header that disagrees with the slot table would place the audio in another slot
    // or past the card: nothing is written, not even the header.
    try {
        disk.checkSlotLayout(preset.presetNum());
    } catch (const std::exception& e) {
        return writeFailed(e.what());
    }
    // The header goes first: the disk layer finds the base layer from the stored header. No
    // audio is written under a header that did not reach the card (the model said why).
    if (!preset.recordLoop(loopIndex, static_cast<std::uint64_t>(sampleLength) * 2,
                           static_cast<std::uint32_t>(peak))) {
        file.reset();
        reporter.finish();
        Diagnostics::out() << "Audio load of preset " << preset.presetNum()
                           << ": the slot header was not written, so no audio was" << std::endl;
        return TransferOutcome::Failed;
    }

    // Whoever follows the loop's words (the editor's overview) sees them as they are written;
    // any way out but the last line below tells it the loop is not whole.
    struct Watch {
        LoopWriteWatcher* watcher = nullptr;
        bool complete = false;
        ~Watch() {
            if (watcher)
                watcher->loopWriteEnds(complete);
        }
    } watch{reporter.watcher};
    if (watch.watcher)
        watch.watcher->loopWriteBegins(disk, preset.presetNum(), loopIndex,
                                       static_cast<std::uint64_t>(sampleLength) * 2,
                                       static_cast<std::uint32_t>(peak));
    // Bytes handed to the disk layer; each chunk is written before the next value comes back.
    std::uint64_t handed = 0;
    auto chunks = [&handed, &watch, &preset, loopIndex,
                   source = loadAudioIterator(*file, CHUNK_FRAMES, framesWritten)]() {
        std::optional<Bytes> chunk = source();
        if (chunk) {
            if (watch.watcher)
                watch.watcher->loopWordsWritten(handed, *chunk);
            preset.wordsWritten(loopIndex, handed, *chunk);
            handed += chunk->size();
        }
        return chunk;
    };
    try {
        reporter.setLabel(LOADING_AUDIO);
        reporter.nextTask();
        reporter.setRange(0, sampleLength / FRAMES_PER_SECTOR);
        for (std::uint64_t value :
             disk.doBaseWriteWithIterator(preset.presetNum(), loopIndex + 1, chunks)) {
            reporter.setValue(static_cast<std::int64_t>(value));
            written = handed; // each value comes once its chunk is written
            if (Interruption::requested())
                return interruptedImport(preset, loopIndex, handed, peak, reporter);
        }
        reporter.finish();
        disk.flush();
        watch.complete = true;
    } catch (const Interruption::Interrupted&) {
        throw;
    } catch (const std::exception& e) {
        return audioWriteFailed(e);
    }
    return TransferOutcome::Done;
}
