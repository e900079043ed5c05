// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LoopDragData.h"

#include "model/Preset.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QStringList>

namespace LoopDragData {

void put(QMimeData& data, const Preset& preset, int loop) {
    // A preset without slot data adds no entry, so take() later finds no format and returns
    // nothing for this drag.
    if (!preset.slotData)
        return;
    // Process 4321 dragging loop 2 of the slot at 2048 writes "4321 2048 2". take() splits at
    // single spaces and reads by position, so the two must change together.
    const QString text = QStringLiteral("%1 %2 %3")
                             .arg(QCoreApplication::applicationPid())
                             .arg((*preset.slotData)["ThisAddress"].toInt())
                             .arg(loop);
    data.setData(MIME_TYPE, text.toLatin1());
}

std::optional<Loop> take(const QMimeData& data) {
    if (!data.hasFormat(MIME_TYPE))
        return std::nullopt;
    const QStringList fields = QString::fromLatin1(data.data(MIME_TYPE)).split(' ');
    bool pidOk = false, slotOk = false, loopOk = false;
    // The field count is tested first, since the indexing that follows needs three fields. Text
    // that is no number converts to 0 and also clears its flag, tested below.
    if (fields.size() != 3 || fields[0].toLongLong(&pidOk) != QCoreApplication::applicationPid())
        return std::nullopt;
    const Loop loop{fields[1].toLongLong(&slotOk), fields[2].toInt(&loopOk)};
    if (!pidOk || !slotOk || !loopOk || (loop.loop != 1 && loop.loop != 2))
        return std::nullopt;
    return loop;
}

} // namespace LoopDragData
