// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

class Preset;
class QMimeData;

// What a "Drag Me" button's drag says about its loop besides the WAV file's URL, so that a drop
// on another loop of the same card copies the words on the card instead of importing the file:
// the program (its process), the slot (its first sector, which a reorder does not change) and
// the loop. Another program's drop carries none of this and stays a file.
namespace LoopDragData {

inline const QString MIME_TYPE = QStringLiteral("application/x-cuebench-loop");

struct Loop {
    std::int64_t slot; // the slot's first sector
    int loop;          // 1 or 2
};

void put(QMimeData& data, const Preset& preset, int loop);
// The loop of a drag out of this program's window; nothing for any other drag.
std::optional<Loop> take(const QMimeData& data);

} // namespace LoopDragData
