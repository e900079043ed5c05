// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/CardLayoutText.h"

#include "model/LooperHW.h"

#include <QLocale>
#include <QStringList>
#include <map>

namespace {

// Builds a plain text about the card, one line per fact, from the looper object and its slot
// table. The firmware line is added before the disk is asked for anything, so when a read throws,
// the lines gathered so far remain and the error's text becomes the last one.
QString bytes(std::uint64_t size) {
    return QLocale::c().formattedDataSize(static_cast<qint64>(size), 1, QLocale::DataSizeIecFormat);
}

// "8 of 200 MB" per size, the most common first; slot 0 (the blank canvas) is not a preset's.
QString slotSizes(const Value::List& entries) {
    std::map<std::int64_t, int> count;
    for (std::size_t i = 1; i < entries.size(); ++i)
        ++count[entries[i]["SizeInMB"].toInt()];
    QStringList parts;
    // The map hands out its keys in rising order: presets of 200, 8 and 200 MB give "1 of 8 MB, 2
    // of 200 MB".
    for (const auto& [mb, n] : count)
        parts << QStringLiteral("%1 of %2 MB").arg(n).arg(mb);
    return parts.join(QStringLiteral(", "));
}

} // namespace

namespace CardLayoutText {

QString describe(LooperHW& looper) {
    QStringList lines;
    lines << QStringLiteral("Firmware version: %1").arg(looper.versionNum);
    try {
        lines << QStringLiteral("Card size: %1").arg(bytes(looper.looperData->OurDisk().getSize()));
        const NamedItems table = looper.looperData->getSlotsInfo();
        const Value::List& entries = table["Slots"].list();
        // Entry 0 is the canvas, so 100 entries count as 99 presets. The empty table is handled
        // apart because size() - 1 is unsigned and would wrap round.
        lines << QStringLiteral("Presets: %1, and the blank canvas")
                     .arg(entries.empty() ? 0 : entries.size() - 1);
        lines << QStringLiteral("Slots: %1").arg(slotSizes(entries));
    } catch (const std::exception& e) {
        lines << QStringLiteral("The card's layout could not be read: %1")
                     .arg(QString::fromLocal8Bit(e.what()));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace CardLayoutText
