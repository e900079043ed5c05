// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/CommandRunner.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The converter's command lines and what is read back from them.
namespace SoxCommand {

// 20 log10(volume) in its shortest round-trip decimal form, always with a fraction:
// "0.0" for 1.0, "-6.020599913279624" for 0.5.
std::string gainText(double volume);

// soxPath "--i" path: the converter's one report of the file's frames, channels, bits and rate.
std::vector<std::string> probeCommand(const std::string& soxPath, const std::string& path);

// What that report says of the file. `bits` is 0 for an encoding without a sample width (a
// compressed format), `frames` 0 when the converter does not know the length.
struct SourceInfo {
    std::int64_t frames = 0;
    std::int64_t channels = 0;
    std::int64_t bits = 0;
    std::int64_t rate = 0;
};
// The report read from the lines after the one naming `path` (a file name may hold anything,
// even a line break): its first "Channels", "Sample Rate", "Duration" and "Sample Encoding",
// before any comment of the file's own. Nothing when it lacks the channels or the rate.
std::optional<SourceInfo> parseInfo(const std::string& output, const std::string& path);

// The conversion of `path` into a 44.1 kHz stereo PCM WAV at `out`. `split` puts the source on
// one channel: the left for loop 1, the right for loop 2. Channels must be 1 or 2.
std::vector<std::string> converterCommand(const std::string& soxPath, const std::string& path,
                                          const std::string& out, int channels, std::int64_t bits,
                                          bool split, int loop, const std::string& gain);

// The converter's own words on a failure: its FAIL lines, or when there are none, its last
// line of standard error. Empty when it reported no failure.
std::string failureMessage(const CommandResult& result);
// True when the run failed although it may have ended with status 0 (disk full, a truncated
// source: the converter prints FAIL and exits with 0).
bool reportedFailure(const CommandResult& result);

} // namespace SoxCommand
