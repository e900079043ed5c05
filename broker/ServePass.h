// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/protocol/BrokerKeyFile.h"
#include "broker/BrokerService.h"

// Written when the key file was replaced or removed: serving ends.
inline constexpr const char* KEY_FILE_GONE =
    "The key file was replaced or removed: this broker ends, one with the new key takes over.";

// One serve pass: listen on 127.0.0.1:18419, find and open the disk, then answer one request at
// a time until `quit`. The socket listens before the disk is searched for, so a call that comes
// meanwhile waits in the connection queue. However serving ends, the disk is closed (which
// sets `quit`) and the socket with it; serving also ends when the key file is replaced or
// removed. A pass that cannot listen raises BrokerSystem::SocketError; one that finds no disk
// raises NoDiskFound.
void servePass(const BrokerKeyFile& keyFile, BrokerControl& control);
