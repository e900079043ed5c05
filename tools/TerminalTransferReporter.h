#pragma once

#include "LooperHW.h"
#include "TerminalProgress.h"
#include "TransferReporter.h"

#include <memory>
#include <optional>
#include <string>

// An audio transfer on the terminal: the progress dialog as a progress line on standard error,
// the popups as "cuebench-card: TITLE: TEXT" lines there.
class TerminalTransferReporter : public TransferReporter {
  public:
    void openProgress(const std::string& title, const std::string& label, std::int64_t minimum,
                      std::int64_t maximum, int steps) override;
    void setRange(std::int64_t minimum, std::int64_t maximum) override;
    void setValue(std::int64_t value) override;
    void setLabel(const std::string& text) override;
    void nextTask() override {}
    void closeProgress() override;
    void popup(const std::string& title, const std::string& text) override;

    int popups = 0;

  private:
    std::optional<TerminalProgress> line_;
    std::string title_;
};

// The looper model of a validated card, loaded as the editor loads it (with the writes that
// loading makes), with the model's own warnings on standard error while it lives.
class ToolLooper {
  public:
    explicit ToolLooper(const std::string& path);
    ~ToolLooper();
    LooperHW& operator*() { return *looper_; }
    LooperHW* operator->() { return looper_.get(); }
    // The preset with this number; presets start at 1 (0 is the blank canvas).
    Preset& preset(int number);
    int modelWarnings = 0;

  private:
    std::unique_ptr<LooperHW> looper_;
};
