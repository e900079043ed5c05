// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// A request to stop long work early (the command-line tool's SIGINT and SIGTERM), polled at the
// chunk boundaries of writes, where stopping leaves the card consistent. The editor never asks.
namespace Interruption {

// Async-signal-safe: only sets a flag.
void request(int signal);
bool requested();
int signalNumber();

// Thrown at a chunk boundary once a request came; says what the interrupted work left.
class Interrupted : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
// Throws Interrupted with `left` when a request came.
void stopIfRequested(const std::string& left);

// The test seam: every write to a card or an output file is counted, and after the Nth this
// process raises `signal` at itself, so tests interrupt at every chunk boundary in turn.
void raiseAfterWrites(std::uint64_t n, int signal);
void countWrite();

} // namespace Interruption
