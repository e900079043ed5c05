#pragma once

#include <stdexcept>
#include <string>
#include <vector>

// What a finished child process left: its exit status (128 + the signal's number when a signal
// ended it) and everything it wrote to standard output.
struct ProcessResult {
    int exitStatus = 0;
    std::string output;
};

// The program could not be started, or its output could not be collected.
class ChildProcessError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Runs a program looked up on PATH with exactly these arguments, never through a command
// shell, so no argument can change what is run. Standard input is empty, standard error is
// the caller's. Waits for the program to end.
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments);

// Starts a program by its path with exactly these arguments, never through a command shell,
// and returns without waiting for it: it runs on by itself (no zombie is left when it ends).
// Its standard input is empty; its standard output and error are the caller's, never read.
// Fails with ChildProcessError when the program cannot be started.
void startProgram(const std::string& path, const std::vector<std::string>& arguments);
