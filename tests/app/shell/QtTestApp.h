// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

// Runs a test program inside a real QApplication on the offscreen platform (unless a display
// is set), registered with the controller as the editor's start-up does, with diagnostics
// silenced unless CUEBENCH_DIAGNOSTICS is set. `run` runs the tests once the application and
// GoogleTest are set up; its result is the program's.
int runTestsInApplication(int argc, char** argv, const std::function<int()>& run);
