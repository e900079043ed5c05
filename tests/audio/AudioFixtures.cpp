// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/audio/AudioFixtures.h"

#include "DiskIO/format/LooperFormatConstants.h"
#include "DiskIO/system/Diagnostics.h"
#include "audio/CommandRunner.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sndfile.h>

namespace fs = std::filesystem;

// The title and steps are those of the latest start, while labels and ranges grow across starts
// and share their lists with setLabel and setRange.
void RecordedShown::start(const std::string& t, const std::string& label, std::int64_t minimum,
                          std::int64_t maximum, int s) {
    open = true;
    ++opened;
    title = t;
    steps = s;
    labels.push_back(label);
    ranges.emplace_back(minimum, maximum);
}

void RecordedShown::setRange(std::int64_t minimum, std::int64_t maximum) {
    ranges.emplace_back(minimum, maximum);
}

// Questions and notices are passed on to here as well, so popups holds them together with the
// warnings in the order shown.
void RecordedShown::warning(const std::string& t, const std::string& text,
                            const std::string& output) {
    popups.emplace_back(t, withOutput(text, output));
}

TempDir::TempDir() {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("audiotest-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken rights away, and a directory that can't be read or written can't be
    // emptied. The top one comes first, since the iterator has to open it.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    // The iterator steps into a directory only when it advances, after the body has restored the
    // rights on it.
    for (auto& entry : fs::recursive_directory_iterator(dir_, ignored))
        if (entry.is_directory(ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
}

void writeTestWav(const fs::path& path, const std::vector<std::int32_t>& samples, int channels,
                  int rate, int subformat, int container) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = container | subformat;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // A failed assertion returns from this function only; the calling test runs on unless it
    // checks for the failure.
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    // libsndfile's int calls use the full 32-bit range whatever the file's format, so samples are
    // moved up to the top bits: a 16-bit 1 becomes 65536, a 24-bit 1 becomes 256.
    const int shift = subformat == SF_FORMAT_PCM_16 ? 16 : subformat == SF_FORMAT_PCM_24 ? 8 : 0;
    std::vector<int> scaled(samples.begin(), samples.end());
    for (int& s : scaled)
        s = static_cast<int>(static_cast<std::uint32_t>(s) << shift);
    // Counts frames, not samples: 8 samples in 2 channels are 4 frames. Channels must not be 0.
    sf_writef_int(f, scaled.data(), static_cast<sf_count_t>(samples.size() / channels));
    sf_close(f);
}

TestWav readTestWav(const fs::path& path) {
    TestWav wav;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        // ASSERT macros need a void function, so the failure is added by hand and an empty TestWav
        // returned.
        ADD_FAILURE() << "cannot read " << path;
        return wav;
    }
    wav.channels = info.channels;
    wav.rate = info.samplerate;
    wav.format = info.format;
    std::vector<int> data(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_int(f, data.data(), info.frames);
    sf_close(f);
    // Undoes the shift writeTestWav applies for PCM_24, sign included: -256 gives -1 again. A
    // 16-bit 1 would come back as 256.
    for (int s : data)
        wav.samples.push_back(s >> 8);
    return wav;
}

void runSox(const std::vector<std::string>& arguments) {
    // Repeatable: the dither sox adds to low-bit sources would otherwise differ from run to run.
    std::vector<std::string> command{"sox", "-R"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const CommandResult r = runCommand(command);
    ASSERT_EQ(r.exitStatus, 0) << r.errors;
}

// A file that can't be opened gives empty Bytes, the same as an empty file.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The same seed and limit repeat the same sequence, so a caller needing two different signals has
// to pass different seeds. The limit must not be negative.
std::vector<std::int32_t> noise(std::size_t n, std::int32_t limit, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<std::int32_t> dist(-limit, limit);
    std::vector<std::int32_t> v(n);
    for (auto& s : v)
        s = dist(gen);
    return v;
}
