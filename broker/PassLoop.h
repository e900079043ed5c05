// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// The broker's passes: serve, and when serving could not start, find out why and try again a
// second later, at most TIMEOUT + 1 times. Another broker holding the port is asked to stop
// (kill, sent with the key). Returns the program's exit status: 0 once serving ended as asked
// (closeDisk, kill, Ctrl+C); 1 when no pass could serve, when the holder of the port did not
// answer as a broker, or on any other socket error.
int runPasses(const std::string& key);

inline constexpr int TIMEOUT = 6;
