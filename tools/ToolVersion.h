// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <CuebenchVersion.h>

// What `cuebench-card --version` prints, from the program itself and from its commands.
inline constexpr const char* TOOL_VERSION_TEXT = "cuebench-card " CUEBENCH_VERSION;
