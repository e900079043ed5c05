#pragma once

#include <cstdint>
#include <string>

// A one-line progress bar on standard error, redrawn in place; silent when standard error is
// not a terminal, so scripts and logs get only the results.
class TerminalProgress {
  public:
    explicit TerminalProgress(std::string label, std::int64_t maximum = 0);
    ~TerminalProgress();
    void setLabel(std::string label);
    void setRange(std::int64_t maximum);
    void setValue(std::int64_t value);
    void finish();

  private:
    void draw();

    std::string label_;
    std::int64_t maximum_;
    std::int64_t value_ = 0;
    bool active_;
    bool drawn_ = false;
};
