// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/SoxCommand.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string_view>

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

std::vector<std::string> probeCommand(const std::string& soxPath, const std::string& path) {
    return {soxPath, "--i", path};
}

namespace {

// The leading whole number of `text` (white space before it skipped), or nothing.
std::optional<std::int64_t> leadingInteger(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return std::nullopt;
    std::int64_t value = 0;
    const auto [stop, ec] = std::from_chars(text.data() + first, text.data() + text.size(), value);
    if (ec != std::errc())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<SourceInfo> parseInfo(const std::string& output, const std::string& path) {
    // The name as given, and after it the type the converter took it for, when the name has
    // no known extension: "Input File     : '/tmp/input' (wav)".
    const std::string named = "Input File     : '" + path + "'";
    const auto at = output.find(named);
    const auto start = at == std::string::npos ? at : output.find('\n', at + named.size());
    if (start == std::string::npos)
        return std::nullopt;
    std::optional<std::int64_t> channels, rate, frames, bits;
    std::istringstream lines(output.substr(start + 1));
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string key = line.substr(0, colon);
        key.erase(key.find_last_not_of(' ') + 1);
        const std::string_view value = std::string_view(line).substr(colon + 1);
        if (key == "Comment" || key == "Comments")
            break; // the file's own words follow: nothing of them is taken for the report
        if (key == "Channels" && !channels) {
            channels = leadingInteger(value);
        } else if (key == "Sample Rate" && !rate) {
            // Printed as "%g": 44100, 22050, or 1e+06 for a rate of a million.
            const std::string text(value);
            char* end = nullptr;
            const double r = std::strtod(text.c_str(), &end);
            if (end != text.c_str() && std::isfinite(r) && r > 0 && r < 1e12)
                rate = static_cast<std::int64_t>(std::llround(r));
        } else if (key == "Duration" && !frames) {
            // "00:01:00.00 = 2646000 samples ~ 4500 CDDA sectors": frames, per channel.
            const auto equals = value.find('=');
            frames = equals == std::string_view::npos ? std::optional<std::int64_t>(0)
                                                      : leadingInteger(value.substr(equals + 1));
        } else if (key == "Sample Encoding" && !bits) {
            // "24-bit Signed Integer PCM"; an encoding without a width names none.
            const auto width = leadingInteger(value);
            const auto dash = value.find("-bit");
            bits = width && dash != std::string_view::npos ? *width : 0;
        }
    }
    if (!channels || !rate)
        return std::nullopt;
    return SourceInfo{frames.value_or(0), *channels, bits.value_or(0), *rate};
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
