// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>

// Texts of the preset panels' questions, each once.
namespace PanelMessages {

// Asked before a drop or a file replaces a loop that holds audio; No is the default.
inline QString replaceTitle(int loop) {
    return QStringLiteral("Replace Loop %1").arg(loop);
}
inline QString replaceText(int loop, const QString& presetTitle, std::int64_t frames) {
    const std::int64_t seconds = (frames + 22050) / 44100;
    return QStringLiteral("Replace Loop %1 of %2?\nThe %3:%4 of audio it holds will be lost.")
        .arg(loop)
        .arg(presetTitle)
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace PanelMessages
