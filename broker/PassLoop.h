// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/protocol/BrokerKeyFile.h"

// The broker's passes: serve, and when serving could not start, find out why and try again a
// second later, at most TIMEOUT + 1 times. Another broker holding the port is asked to stop
// (kill, sent with the key); one that does not answer as a broker of this key may be ending
// (its key file was replaced), so the next passes try again. A key file replaced or removed
// ends the passes. Returns the program's exit status: 0 once serving ended as asked (closeDisk,
// kill, Ctrl+C, the key file replaced); 1 when no pass could serve, or on any other socket
// error.
int runPasses(const BrokerKeyFile& keyFile);

inline constexpr int TIMEOUT = 6;
