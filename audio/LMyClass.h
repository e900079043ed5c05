// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/CommandRunner.h"

#include <QThread>
#include <atomic>
#include <string>
#include <vector>

// The conversion worker: runs one converter command on its own thread. `done` is set only when
// the command ran to completion with exit status 0; the GUI thread polls it.
class LMyClass : public QThread {
  public:
    LMyClass(std::vector<std::string> command, CommandRunner runner);

    const std::vector<std::string>& command() const { return command_; }
    // What the command left behind; read it only once the thread has finished.
    const CommandResult& result() const { return result_; }

    std::atomic<bool> done{false};

  protected:
    void run() override;

  private:
    std::vector<std::string> command_;
    CommandRunner runner_;
    CommandResult result_;
};
