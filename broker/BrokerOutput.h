// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>

// The broker's standard output (diagnostic lines) and standard error (the request log), each
// written a whole line at a time without ever waiting: see BrokerSystem::writeWithoutBlocking.
namespace BrokerOutput {

std::ostream& out();
std::ostream& log();

} // namespace BrokerOutput
