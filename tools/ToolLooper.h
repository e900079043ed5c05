// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/device/RawDevice.h"
#include "model/LooperHW.h"
#include "tools/TerminalMessages.h"

#include <memory>
#include <string>

// The looper model of a validated card, loaded as the editor loads it (with the writes that
// loading makes, unless read-only), with the model's own warnings on standard error while it
// lives. Read-only, the card is opened for reading and the model never writes it.
class ToolLooper {
    // The model's warnings, on standard error at once.
    TerminalMessages messages_;

  public:
    explicit ToolLooper(const std::string& path, OpenMode mode = OpenMode::ReadWrite);
    ~ToolLooper();
    LooperHW& operator*() { return *looper_; }
    LooperHW* operator->() { return looper_.get(); }
    // The preset with this number; presets start at 1, or at 0 (the blank canvas) for a
    // command that takes it.
    Preset& preset(int number, bool blankCanvas = false);
    // How many warnings the model gave.
    const int& modelWarnings = messages_.warnings();

  private:
    std::unique_ptr<LooperHW> looper_;
};
