// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/LMyClass.h"

#include "DiskIO/system/Diagnostics.h"

LMyClass::LMyClass(std::vector<std::string> command, CommandRunner runner)
    : command_(std::move(command)), runner_(std::move(runner)) {}

void LMyClass::run() {
    // The conversion is the slow part of an import: give it the CPU before the GUI's repaints.
    QThread::currentThread()->setPriority(QThread::HighestPriority);
    try {
        result_ = runner_(command_);
    } catch (const std::exception& e) {
        result_ = CommandResult{-1, {}, e.what()};
    }
    Diagnostics::out() << result_.output << std::flush;
    if (result_.exitStatus == 0)
        done = true;
}
