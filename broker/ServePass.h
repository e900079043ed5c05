// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "broker/BrokerService.h"

#include <string>

// One serve pass: listen on 127.0.0.1:18419, find and open the disk, then answer one request at
// a time until `quit`. The socket listens before the disk is searched for, so a call that comes
// meanwhile waits in the connection queue. However serving ends, the disk is closed (which
// sets `quit`) and the socket with it. A pass that cannot listen raises
// BrokerSystem::SocketError; one that finds no disk raises NoDiskFound.
void servePass(const std::string& key, BrokerControl& control);
