// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// Whether the file at `path` starts as a backup file does (a zstd frame), for commands that take
// a card and a backup in either order. Only regular files are read: a pipe or a device is never
// touched here, so nothing is taken from a stream the command reads afterwards.
bool startsLikeBackup(const std::string& path);
