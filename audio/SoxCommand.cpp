// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/SoxCommand.h"

#include <charconv>
#include <cmath>
#include <sstream>

namespace SoxCommand {

// Unity volume shows why the fraction is added: log10(1.0) gives 0, to_chars writes "0", and the
// result is "0.0". A volume of 10 gives "20" and then "20.0". A volume of 0 gives "-inf", which is
// left as it is.
std::string gainText(double volume) {
    const double gain = 20.0 * std::log10(volume);
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, gain);
    std::string s(text, ec == std::errc() ? end : text);
    if (s.find_first_of(".en") == std::string::npos) // "e": exponent, "n": inf and nan
        s += ".0";
    return s;
}

std::vector<std::string> probeCommand(const std::string& soxPath, const std::string& flag,
                                      const std::string& path) {
    return {soxPath, "--i", flag, path};
}

std::vector<std::string> converterCommand(const std::string& soxPath, const std::string& path,
                                          const std::string& out, int channels, std::int64_t bits,
                                          bool split, int loop, const std::string& gain) {
    std::vector<std::string> c{soxPath, "-S", path};
    // These options stand between the source and the output path, so sox applies them to the
    // output. Split needs two channels even from a mono source, because remix fills both.
    if (channels == 1 || split)
        c.push_back("-c2");
    // Any other sample size, such as 8, is converted to 24 bits.
    if (bits == 16 || bits == 24 || bits == 32) {
        c.push_back("-b");
        c.push_back(std::to_string(bits));
    } else {
        c.push_back("-b24");
    }
    for (const char* a : {"-r44.1k", "-twavpcm"})
        c.push_back(a);
    c.push_back(out);
    c.push_back("gain");
    c.push_back(gain);
    if (split) {
        // In remix, "1,2" mixes both source channels into one and "0" is a silent channel. A
        // stereo source for loop 2 ends in "remix 0 1,2".
        const std::string source = channels == 1 ? "1" : "1,2";
        c.push_back("remix");
        c.push_back(loop == 1 ? source : "0");
        c.push_back(loop == 1 ? "0" : source);
    }
    return c;
}

std::optional<std::int64_t> parseInteger(const std::string& output) {
    const auto first = output.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::nullopt;
    const auto last = output.find_last_not_of(" \t\r\n");
    const char* begin = output.data() + first;
    const char* end = output.data() + last + 1;
    std::int64_t value = 0;
    // from_chars stops at the first character that is no digit, so "2 3" leaves stop before end
    // and gives nothing. So does a value beyond 64 bits, through ec, or a leading plus sign.
    const auto [stop, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

namespace {

constexpr const char* FAIL = "sox FAIL";

// Standard error split into lines; the progress display rewrites its line with carriage
// returns, so those count as line ends too.
std::vector<std::string> errorLines(const std::string& errors) {
    std::vector<std::string> lines;
    std::string line;
    for (char ch : errors) {
        if (ch == '\n' || ch == '\r') {
            // Blank lines are dropped, so the empty piece between "\r" and "\n" never becomes the
            // last line that failureMessage falls back on.
            if (line.find_first_not_of(" \t") != std::string::npos)
                lines.push_back(line);
            line.clear();
        } else {
            line += ch;
        }
    }
    if (line.find_first_not_of(" \t") != std::string::npos)
        lines.push_back(line);
    return lines;
}

} // namespace

bool reportedFailure(const CommandResult& result) {
    // A status other than 0 is enough, whatever was printed; the lines matter only after status 0.
    if (result.exitStatus != 0)
        return true;
    for (const std::string& line : errorLines(result.errors))
        if (line.find(FAIL) != std::string::npos)
            return true;
    return false;
}

std::string failureMessage(const CommandResult& result) {
    if (!reportedFailure(result))
        return {};
    const std::vector<std::string> lines = errorLines(result.errors);
    std::string message;
    for (const std::string& line : lines) {
        // The progress display does not end its line before a failure: cut it off.
        if (const auto at = line.find(FAIL); at != std::string::npos)
            message += (message.empty() ? "" : "\n") + line.substr(at);
    }
    // Only a run with a status other than 0 gets here without a message: with status 0,
    // reportedFailure has already found a FAIL line.
    if (message.empty() && !lines.empty())
        message = lines.back();
    if (message.empty())
        message = "The converter ended with exit status " + std::to_string(result.exitStatus) + ".";
    return message;
}

} // namespace SoxCommand
