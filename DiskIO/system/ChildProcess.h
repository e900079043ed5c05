// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

// What a finished child process left: its exit status (128 + the signal's number when a signal
// ended it), everything it wrote to standard output, and to standard error when that was
// captured.
struct ProcessResult {
    int exitStatus = 0;
    std::string output;
    std::string errors;
};

// How a child runs beside the defaults (empty standard input, the caller's standard error and
// environment).
struct ProcessOptions {
    // Collect standard error into ProcessResult::errors instead of passing it through.
    bool captureErrors = false;
    // "NAME=value" entries added to the caller's environment (a later entry wins).
    std::vector<std::string> extraEnvironment;
};

// The program could not be started, or its output could not be collected.
class ChildProcessError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Runs a program looked up on PATH (or named by a path) with exactly these arguments, never
// through a command shell, so no argument can change what is run. Both output streams are
// drained while it runs, so a chatty child never blocks. Waits for the program to end. This is
// the one way the editor, its tools and their tests start programs.
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options = {});

// Starts a program by its path with exactly these arguments, never through a command shell,
// and returns without waiting for it: it runs on by itself (no zombie is left when it ends).
// Its standard input is empty; its standard output and error are the caller's, never read.
// Fails with ChildProcessError when the program cannot be started.
void startProgram(const std::string& path, const std::vector<std::string>& arguments);
