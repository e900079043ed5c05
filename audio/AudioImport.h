// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/AudioPreset.h"
#include "audio/CommandRunner.h"
#include "audio/TransferReporter.h"

#include <cstdint>
#include <optional>
#include <string>

// How an audio transfer ended.
enum class TransferOutcome {
    Done,    // the audio is on the card (or in the WAV file)
    Refused, // a check said no before anything was written: too long, too many channels
    Failed,  // the converter, the file or the card failed; the user was told why
};

// Where the converter is and how it is run.
struct ImportEnvironment {
    std::string soxPath;
    CommandRunner runner = runCommand;
    // The run's temporary directory, which receives the converted file; the system's
    // temporary location when empty.
    std::string tmpdir;
};

// The "File Too Long" text for a loop of `length` frames in loop index 0 or 1, with the file's
// length and the room there is, or nothing when it fits.
std::optional<std::string> tooLongMessage(const AudioPreset& preset, int loopIndex,
                                          std::int64_t length);

// "%s: Loop %s" with the preset's title and the loop number.
std::string transferTitle(const AudioPreset& preset, int loop);

// A source file that passed the probes and the checks, as the converter is to read it.
struct SourceAudio {
    std::string path; // absolute
    std::int64_t channels = 0;
    std::int64_t bits = 0;
    // Frames once converted to 44100 Hz, rounded down to a whole number of 128-frame blocks.
    std::int64_t length = 0;
};

// What the checks said: the source, or the outcome of a refusal or failure already reported.
struct SourceCheck {
    TransferOutcome outcome = TransferOutcome::Done;
    std::optional<SourceAudio> source;
};

// The frames a source of `frames` frames at `rate` Hz gives at 44100 Hz, as the converter
// resamples it, rounded down to a whole number of 128-frame blocks.
std::int64_t convertedLength(std::int64_t frames, std::int64_t rate);

// Probes the file (frames, channels, bits, rate) and checks its length against loop 1 or 2
// of the preset and its channels; a refusal or failure is shown and nothing is converted.
SourceCheck checkAudioFile(const AudioPreset& preset, int loop, const std::string& path,
                           const ImportEnvironment& environment, TransferReporter& reporter);

// Converts a checked source and writes it into loop 1 or 2 of the preset.
TransferOutcome importAudio(AudioPreset& preset, int loop, const SourceAudio& source, bool split,
                            double volume, const ImportEnvironment& environment,
                            TransferReporter& reporter);

// Probes, checks and converts an audio file, then writes it into loop 1 or 2 of the preset.
// Runs on the calling thread; the conversion runs on a worker thread meanwhile.
TransferOutcome loadAudioToSlot(AudioPreset& preset, int loop, const std::string& path, bool split,
                                double volume, const ImportEnvironment& environment,
                                TransferReporter& reporter);

// The import once the converter has finished: checks the converted file, scans its peak,
// commits the slot header and writes the audio into the loop's base layer. The progress dialog is
// open (its first task done) and is closed on every path.
TransferOutcome writeWaveFile(AudioPreset& preset, int loopIndex, const std::string& path,
                              TransferReporter& reporter);
