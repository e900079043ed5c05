// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backup/BackupManifest.h"

#include <string>

// What a backup holds, as the tool and the editor both say it:
// "3 presets and the blank canvas, 2 audio layers". Slot 0 of the table is the blank canvas,
// not a preset the owner counts.
std::string backupSummary(const BackupManifest& manifest);
