// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/shell/HistoryMessages.h"

#include <QString>
#include <cstdint>

// Texts of the preset panels' questions, each once.
namespace PanelMessages {

// Asked before a drop or a file replaces a loop that holds audio; No is the default.
inline QString replaceTitle(int loop) {
    return QStringLiteral("Replace Loop %1").arg(loop);
}
// `undoable` while the card's edits keep snapshots: the audio then comes back with Ctrl+Z.
inline QString replaceText(int loop, const QString& presetTitle, std::int64_t frames,
                           bool undoable) {
    const std::int64_t seconds = (frames + 22050) / 44100;
    const QString question =
        undoable
            ? QStringLiteral("Replace Loop %1 of %2?\nThe %3:%4 of audio it holds goes. ") +
                  HistoryMessages::REPLACE_UNDO_HINT
            : QStringLiteral("Replace Loop %1 of %2?\nThe %3:%4 of audio it holds will be lost.");
    return question.arg(loop)
        .arg(presetTitle)
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace PanelMessages
