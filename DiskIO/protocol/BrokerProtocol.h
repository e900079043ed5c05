// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// What the editor and the disk broker agree on. The broker listens on the loopback interface
// only; every request is authenticated with the key of the editor's key file (BrokerKey.h), as
// broker/BrokerAuth.h describes.
inline constexpr std::uint16_t BROKER_PORT = 18419;
inline constexpr const char* BROKER_HOST = "127.0.0.1";
