// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backup/BackupManifest.h"
#include "history/History.h"

#include <optional>
#include <string>

// The step a restore makes, for the editor and cuebench-card alike: of the whole card or of one
// preset, named after the backup file, with every layer of the backup that it writes, so that
// the snapshot also keeps the audio it overwrites where no header reaches any more.
Change restoreChange(const BackupManifest& manifest, std::optional<int> preset,
                     const std::string& file);
