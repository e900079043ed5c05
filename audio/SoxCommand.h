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

// soxPath "--i" flag path, where flag is "-s" (frames), "-c" (channels), "-b" (bits) or "-r"
// (rate).
std::vector<std::string> probeCommand(const std::string& soxPath, const std::string& flag,
                                      const std::string& path);

// The conversion of `path` into a 44.1 kHz stereo PCM WAV at `out`. `split` puts the source on
// one channel: the left for loop 1, the right for loop 2. Channels must be 1 or 2.
std::vector<std::string> converterCommand(const std::string& soxPath, const std::string& path,
                                          const std::string& out, int channels, std::int64_t bits,
                                          bool split, int loop, const std::string& gain);

// One integer surrounded by nothing but white space, or nothing.
std::optional<std::int64_t> parseInteger(const std::string& output);

// The converter's own words on a failure: its FAIL lines, or when there are none, its last
// line of standard error. Empty when it reported no failure.
std::string failureMessage(const CommandResult& result);
// True when the run failed although it may have ended with status 0 (disk full, a truncated
// source: the converter prints FAIL and exits with 0).
bool reportedFailure(const CommandResult& result);

} // namespace SoxCommand
