// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/TransferReporter.h"
#include "tests/DiskIO/CardImage.h"
#include "tests/audio/CardPreset.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Records what an operation showed the user: its progress and its messages.
class RecordedShown : public Progress, public UserMessages {
  public:
    void start(const std::string& title, const std::string& label, std::int64_t minimum,
               std::int64_t maximum, int steps) override;
    void setRange(std::int64_t minimum, std::int64_t maximum) override;
    void setValue(std::int64_t value) override { values.push_back(value); }
    void setLabel(const std::string& text) override { labels.push_back(text); }
    void nextTask() override { ++tasks; }
    void finish() override { open = false; }
    void warning(const std::string& title, const std::string& text,
                 const std::string& output = {}) override;
    // Asked questions are answered no.
    bool ask(const std::string& title, const std::string& text, const std::string&,
             const std::string&) override {
        warning(title, text);
        return false;
    }
    void notice(const std::string& title, const std::string& text) override {
        warning(title, text);
    }

    bool open = false;
    int opened = 0;
    std::string title;
    int steps = 0;
    int tasks = 0;
    std::vector<std::string> labels;
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    std::vector<std::int64_t> values;
    std::vector<std::pair<std::string, std::string>> popups;
};

// A transfer's reporter that records what it showed.
class RecordingReporter : public RecordedShown, public TransferReporter {
  public:
    RecordingReporter()
        : TransferReporter(static_cast<Progress&>(static_cast<RecordedShown&>(*this)), *this) {}
    using TransferReporter::start;
};

// A temporary directory removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }
    const std::filesystem::path& path() const { return dir_; }

  private:
    std::filesystem::path dir_;
};

// Writes interleaved samples (on the scale of the format: 16-bit values for PCM_16, 24-bit
// for PCM_24, 32-bit for PCM_32) as a WAV file with libsndfile.
void writeTestWav(const std::filesystem::path& path, const std::vector<std::int32_t>& samples,
                  int channels, int rate, int subformat, int container = 0x010000 /* WAV */);
// Reads a WAV file's samples on the 24-bit scale (PCM_24 files) and its header facts.
struct TestWav {
    int channels = 0;
    int rate = 0;
    int format = 0;
    std::vector<std::int32_t> samples;
};
TestWav readTestWav(const std::filesystem::path& path);

// Runs sox with the arguments; fails the test when sox fails.
void runSox(const std::vector<std::string>& arguments);

Bytes readFile(const std::filesystem::path& path);
// n pseudo-random samples within +-limit (a fixed seed).
std::vector<std::int32_t> noise(std::size_t n, std::int32_t limit, unsigned seed = 1);
