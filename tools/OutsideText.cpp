// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/OutsideText.h"

#include "model/PresetTitle.h"

#include <QString>
#include <clocale>
#include <cwchar>
#include <locale.h>

namespace {

// Decoded as UTF-8; each byte that is not part of a character becomes U+FFFD.
std::u32string decoded(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size())).toStdU32String();
}

} // namespace

std::string escapedText(std::string_view text) {
    return withControlsEscaped(text);
}

#if defined(_WIN32)
// Windows has no table of character widths: a combining mark takes no column, any other
// character one.
std::size_t displayWidth(std::string_view text) {
    std::size_t columns = 0;
    for (char32_t c : decoded(text)) {
        const QChar::Category category = QChar::category(c);
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_Enclosing)
            ++columns;
    }
    return columns;
}
#else
std::size_t displayWidth(std::string_view text) {
    // The character widths of a UTF-8 locale, whatever the user's locale is.
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    const locale_t previous = utf8 ? ::uselocale(utf8) : nullptr;
    std::size_t columns = 0;
    for (char32_t c : decoded(text)) {
        const int width = ::wcwidth(static_cast<wchar_t>(c));
        columns += width < 0 ? 1 : static_cast<std::size_t>(width);
    }
    if (previous)
        ::uselocale(previous);
    return columns;
}
#endif

std::string padded(std::string_view text, std::size_t columns) {
    // Width is measured in columns because setw would count bytes. A text of 5 columns padded to
    // 18 gets 13 spaces; one of 18 or more gets a single space and is not cut.
    const std::size_t width = displayWidth(text);
    return std::string(text) + std::string(width < columns ? columns - width : 1, ' ');
}

std::string cutToWidth(std::string_view text, std::size_t columns) {
    // Text that fits is returned byte for byte, while text that is cut has been decoded and
    // encoded again.
    if (displayWidth(text) <= columns)
        return std::string(text);
    QString kept;
    std::size_t used = 0;
    for (char32_t c : decoded(text)) {
        const QString character = QString::fromUcs4(&c, 1);
        const std::size_t width = displayWidth(character.toStdString());
        // Stops at the first character that does not fit, so the result can be narrower than
        // asked: two narrow characters and a wide one, cut to 3 columns, leave the two. A
        // combining mark of width 0 still joins a full line.
        if (used + width > columns)
            break;
        kept += character;
        used += width;
    }
    return kept.toStdString();
}
