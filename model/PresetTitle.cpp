// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/PresetTitle.h"

#include <QString>
#include <QTextCodec>
#include <cstdio>

namespace {

// The quotes are put around the escaped text. A quote or backslash inside the title stays as it
// is, so the result is for reading, not for parsing back.
std::string quoted(std::string_view title) {
    return "\"" + withControlsEscaped(title) + "\"";
}

} // namespace

std::string withControlsEscaped(std::string_view text) {
    std::u32string shown;
    // Decoded to code points before the test: in UTF-8 the bytes 0x80 to 0x9F also occur inside
    // ordinary characters, so a test byte by byte would escape parts of those.
    for (char32_t c :
         QString::fromUtf8(text.data(), static_cast<int>(text.size())).toStdU32String()) {
        if (!isControlCharacter(c)) {
            shown += c;
            continue;
        }
        // The highest control character is 0x9F, so two hex digits are enough: a line feed becomes
        // \x0A, four characters and the terminator.
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(c));
        for (const char* p = escape; *p; ++p)
            shown += static_cast<char32_t>(*p);
    }
    return QString::fromStdU32String(shown).toStdString();
}

bool isControlCharacter(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool isValidUtf8(std::string_view text) {
    // With a state the decoder counts what it cannot read. A text cut off inside a character, such
    // as a lone 0xC3 at the end, shows up in remainingChars.
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(text.data(), static_cast<int>(text.size()),
                                                 &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

std::string titleRule() {
    return "at most " + std::to_string(TITLE_MAX_BYTES) +
           " bytes of UTF-8 text without control characters";
}

std::string titleTextFault(std::string_view title) {
    // Tested first, because fromUtf8 below turns bad bytes into U+FFFD, which is no control
    // character and would pass.
    if (!isValidUtf8(title))
        return "it is not UTF-8 text";
    for (char32_t c :
         QString::fromUtf8(title.data(), static_cast<int>(title.size())).toStdU32String())
        if (isControlCharacter(c))
            return "it holds a control character (such as a line break or an escape)";
    return {};
}

std::string titleLengthFault(std::string_view title) {
    // Counts bytes, not characters: nine letters of two bytes each make 18 and are too long.
    if (title.size() <= TITLE_MAX_BYTES)
        return {};
    return "A preset title holds at most " + std::to_string(TITLE_MAX_BYTES) + " bytes, " +
           quoted(title) + " has " + std::to_string(title.size());
}

std::string titleFault(std::string_view title) {
    if (const std::string fault = titleTextFault(title); !fault.empty())
        return "Not a preset title: " + fault + ": " + quoted(title);
    return titleLengthFault(title);
}

std::string blankCanvasTitleRefusal() {
    return std::string("The blank canvas (preset 0) keeps its title, \"") + BLANK_CANVAS_TITLE +
           "\"";
}
