#pragma once

#include "audio/TransferReporter.h"
#include "tools/TerminalProgress.h"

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

  private:
    std::optional<TerminalProgress> line_;
    std::string title_;
};
